/*
 * Tests for a relaxed JSON reader. ParseJson turns text into an IJsonValue tree, and ArrayOf,
 * Length, ItemAt, MemberText and TJsonTable read that tree back. Most slots are QtTest data-driven
 * pairs: a *_data slot fills a row table and its partner fetches each row with QFETCH. Many rows
 * compare whole trees through treeText, which marks a top-level string with '=' and a rejected
 * text with "<no value>". The remaining slots cover the nesting limit, NUL-ended and truncated
 * input, random and large input, and handles that stay usable after their root and source text are
 * gone.
 */
#include "json/json_parser.h"
#include "json/uJson.h"

#include <QRandomGenerator>
#include <QtTest>

// A random document: arrays and objects a few levels deep, strings of any
// code units (some of them escaped), numbers in each form the grammar has.
static QString randomDocument(QRandomGenerator& random, int depth = 0)
{
    const auto string = [&random] {
        const QChar quote = random.bounded(4) ? QLatin1Char('"') : QLatin1Char('\'');
        QString out = quote;
        for (int i = int(random.bounded(12)); i > 0; --i) {
            // In two draws of three the unit comes from the whole 16-bit range, lone surrogates
            // included. Otherwise it is ASCII, so delimiters that need escaping turn up often.
            const char16_t c = random.bounded(3) ? char16_t(random.bounded(0x10000))
                                                 : char16_t(random.bounded(0x80));
            // NUL ends the text; quotes and backslashes would end or escape.
            if (c == 0 || c == quote || c == u'\\' || random.bounded(8) == 0)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += QChar(c);
        }
        return out + quote;
    };
    // Below depth 4 there are nine cases; from depth 4 on, cases 7 and 8 (array and object) cannot
    // be drawn. Containers therefore appear only at depths 0 to 3, and the recursion always ends.
    switch (random.bounded(depth < 4 ? 9 : 7)) {
    case 0:
        // Any 64-bit integer, the int64 extremes included, written in decimal.
        return QString::number(qint64(random.generate64()));
    case 1:
        // A fixed-point form with up to five integer digits and a sign, and a fraction of up to
        // four digits with no zero padding, e.g. "-123.45".
        return QStringLiteral("%1.%2")
            .arg(random.bounded(-99999, 100000))
            .arg(random.bounded(10000));
    case 2:
        // A one-digit integer part with a fraction of up to 20 digits from an unsigned 64-bit
        // draw, usually more decimals than the form above.
        return QStringLiteral("%1.%2").arg(random.bounded(-9, 10)).arg(random.generate64());
    case 3:
        // Beyond the doubles' range too (read as infinite), not below it: a
        // negative number read as zero is written "-0", which reads as 0.
        return QStringLiteral("%1e%2")
            .arg(random.bounded(-999, 1000))
            .arg(random.bounded(-300, 330));
    case 4:
        return string();
    case 5:
        return QStringLiteral("true");
    // No case yields false.
    case 6:
        return QStringLiteral("null");
    // Zero to four elements one level deeper; zero gives "[]".
    case 7: {
        QStringList items;
        for (int i = int(random.bounded(5)); i > 0; --i)
            items << randomDocument(random, depth + 1);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Case 8: an object of zero to four members, each named by a generated string of either quote
    // kind.
    default: {
        QStringList members;
        for (int i = int(random.bounded(5)); i > 0; --i)
            members << string() + QLatin1Char(':') + randomDocument(random, depth + 1);
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
}

// The JSON text of a parsed value, for comparing whole trees.
static QString treeText(const QString& json)
{
    // A null handle means the text was rejected. The '=' prefix keeps a string apart from a
    // container: the string "[1]" gives "=[1]", while the array [1] gives "[1]".
    const IJsonValue value = ParseJson(json);
    if (!value)
        return QStringLiteral("<no value>");
    if (value.kind() == JsonKind::String)
        return QLatin1Char('=') + value.text();
    return value.text();
}

// QtTest runs each private slot in declaration order, and a slot named foo_data supplies the rows
// that foo reads.
class TestJson : public QObject
{
    Q_OBJECT

private slots:
    void memberTextForms_data();
    void memberTextForms();
    void relaxedGrammar_data();
    void relaxedGrammar();
    void rejectedText_data();
    void rejectedText();
    void strictDocumentsAreAccepted_data();
    void strictDocumentsAreAccepted();
    void stringScanStops_data();
    void stringScanStops();
    void buildRunsTheIntendedStringScan();

    // Reading values back out of parsed trees.
    void searchReply();
    void accessorsOnWrongKinds();
    void memberLookupIsExact();
    void duplicateNameKeepsLastValue();
    void valuesOutliveTheirTree();

    // Limits and hostile or unusual input.
    void nestingLimit_data();
    void nestingLimit();
    void deepNestingGivesNoValue();
    void textEndsAtFirstNul();
    void truncatedDocumentsGiveNoValue();
    void binaryInputIsSafe();
    void largeDocument();
};

// Each row pairs a value's source text with the text the value gives back. Strings come back
// unescaped, numbers in a normalised form, keywords and bare words as they are, and containers as
// compact JSON.
void TestJson::memberTextForms_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << "\"a.txt\""
                            << "a.txt";
    QTest::newRow("empty string") << "\"\""
                                  << "";
    QTest::newRow("escapes") << R"("q\"b\\s\/a\'c\b\f\n\r\t!")"
                             << QStringLiteral("q\"b\\s/a'c\b\f\n\r\t!");
    QTest::newRow("unicode escapes") << R"("\u4e2d\u6587")" << QStringLiteral("中文");
    QTest::newRow("surrogate pair") << R"("\ud83d\ude00")" << QStringLiteral("\U0001F600");
    // \x takes two hex digits as one code unit: \x41 gives 'A' and \xe9 gives 'é'.
    QTest::newRow("hex escape") << R"("\x41\x7a\xe9")" << QStringLiteral("Az\u00e9");
    // An escaped letter with no special meaning yields the letter itself.
    QTest::newRow("other escaped letter") << R"("\q\z")"
                                          << "qz";
    QTest::newRow("control characters")
        << QStringLiteral("\"a\tb\x01\"") << QStringLiteral("a\tb\x01");
    // Single quotes delimit a string, and a double quote inside one needs no escape.
    QTest::newRow("single quotes") << "'it\"s'"
                                   << "it\"s";
    QTest::newRow("chinese") << QStringLiteral("\"网盘搜索\"") << QStringLiteral("网盘搜索");

    QTest::newRow("integer") << "1024"
                             << "1024";
    QTest::newRow("negative integer") << "-17"
                                      << "-17";
    // An integer "-0" comes back as "0", and leading zeros are dropped, so "007" gives "7".
    QTest::newRow("minus zero integer") << "-0"
                                        << "0";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("int64 max") << "9223372036854775807"
                               << "9223372036854775807";
    QTest::newRow("int64 min") << "-9223372036854775808"
                               << "-9223372036854775808";
    // One past int64 max no longer fits a 64-bit integer, so it is read as a double and printed
    // with 15 significant digits.
    QTest::newRow("beyond int64 becomes double") << "9223372036854775808"
                                                 << "9.22337203685478e+18";
    QTest::newRow("huge integer") << "123456789012345678901234567890"
                                  << "1.23456789012346e+29";

    // With up to four decimals the value keeps its exact decimal form minus trailing zeros: "3.0"
    // gives "3" and "12.3400" gives "12.34".
    QTest::newRow("fixed 3.5") << "3.5"
                               << "3.5";
    QTest::newRow("fixed 3.25") << "3.25"
                                << "3.25";
    QTest::newRow("fixed 3.0") << "3.0"
                               << "3";
    QTest::newRow("fixed 0.0") << "0.0"
                               << "0";
    QTest::newRow("fixed -0.5") << "-0.5"
                                << "-0.5";
    QTest::newRow("fixed -0.0") << "-0.0"
                                << "0";
    QTest::newRow("fixed four decimals") << "1.2345"
                                         << "1.2345";
    QTest::newRow("fixed trailing zeros") << "12.3400"
                                          << "12.34";
    QTest::newRow("fixed no decimals") << "3."
                                       << "3";
    QTest::newRow("fixed small") << "-0.0001"
                                 << "-0.0001";
    // These are the int64 limits with four digits after the point. One ten-thousandth beyond them
    // the value is read as a double and printed with 15 significant digits as 922337203685478.
    QTest::newRow("fixed largest") << "922337203685477.5807"
                                   << "922337203685477.5807";
    QTest::newRow("fixed most negative") << "-922337203685477.5808"
                                         << "-922337203685477.5808";
    QTest::newRow("fixed beyond 64 bits") << "922337203685477.5808"
                                          << "922337203685478";

    // Five or more decimals make a double, printed with at most 15 significant digits:
    // "0.1234567890123456789" gives "0.123456789012346".
    QTest::newRow("double 2.000001") << "2.000001"
                                     << "2.000001";
    QTest::newRow("double five decimals") << "1.23450"
                                          << "1.2345";
    QTest::newRow("double 15 digits") << "0.1234567890123456789"
                                      << "0.123456789012346";
    // Exponents are printed with a sign and at least two digits, as in e+20 and e-07. 2.5E2 prints
    // plainly as 250 because that form is shorter.
    QTest::newRow("double exponent") << "1e20"
                                     << "1e+20";
    QTest::newRow("double exponent integral") << "2.5E2"
                                              << "250";
    QTest::newRow("double negative exponent") << "-1.5e-7"
                                              << "-1.5e-07";
    // Magnitudes past the double range become inf or -inf, and tiny ones become 0. A 1 with 400
    // zeros scaled by e-10 is 1e390, which still overflows.
    QTest::newRow("double overflow") << "1e400"
                                     << "inf";
    QTest::newRow("double negative overflow") << "-1e400"
                                              << "-inf";
    QTest::newRow("double underflow") << "1e-400"
                                      << "0";
    QTest::newRow("double long mantissa overflow") << "1" + QString(400, QLatin1Char('0')) + "e-10"
                                                   << "inf";

    QTest::newRow("null") << "null"
                          << "null";
    QTest::newRow("true") << "true"
                          << "true";
    QTest::newRow("false") << "false"
                           << "false";
    // A bare word is kept as text, its trailing blank included. "True" with a capital is a word,
    // not the keyword.
    QTest::newRow("word") << "hello world "
                          << "hello world ";
    QTest::newRow("capitalised word") << "True"
                                      << "True";

    QTest::newRow("array") << "[1, 'a', [true, null], {}]"
                           << "[1,\"a\",[true,null],{}]";
    QTest::newRow("object") << "{\"k\" : \"v\\n\"}"
                            << "{\"k\":\"v\\n\"}";
    // Inside a container's text an infinity is written as 1e999 or -1e999, which read back as
    // infinities. The value's own text is "inf".
    QTest::newRow("array with infinity") << "[1e400, -1e400]"
                                         << "[1e999,-1e999]";
}

void TestJson::memberTextForms()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    // Inside {"v":...} the value must end cleanly before the closing brace. A bare word runs up to
    // that brace, which is why the "word" row keeps its trailing blank.
    const IJsonValue object = ParseJson("{\"v\":" + value + "}");
    QVERIFY(object);
    QCOMPARE(MemberText(object, u"v"), text);
    // The same value as an array element and as the whole text.
    const TJsonArray array = ArrayOf(ParseJson("[" + value + "]"));
    QCOMPARE(Length(array), 1);
    QCOMPARE(ItemAt(array, 0).text(), text);
}

// Rows show what the reader accepts beyond strict JSON and the tree it builds: trailing text,
// comments, \f and \b as blanks, unquoted names and bare words read as strings.
void TestJson::relaxedGrammar_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("tree");

    QTest::newRow("empty array") << "[]"
                                 << "[]";
    QTest::newRow("blank array") << " [ \t] "
                                 << "[]";
    QTest::newRow("empty object") << "{}"
                                  << "{}";
    // After the first complete value, blanks and comments are still skipped, so a stray slash or
    // an open comment there fails (see rejectedText_data). Any other text simply ends reading.
    QTest::newRow("trailing text") << "[1,2] trailing"
                                   << "[1,2]";
    QTest::newRow("trailing text without blank") << "[1,2]]],"
                                                 << "[1,2]";
    QTest::newRow("trailing comment") << "[1] // done"
                                      << "[1]";
    QTest::newRow("trailing block comment") << "[1] /* done */ x"
                                            << "[1]";
    QTest::newRow("line comment") << "// c\n[1]"
                                  << "[1]";
    QTest::newRow("block comment") << "[1 /* c */ ,2]"
                                   << "[1,2]";
    QTest::newRow("comments everywhere") << "/**/{/*a*/\"k\"/*b*/:/*c*/1//d\n}"
                                         << "{\"k\":1}";
    QTest::newRow("form feed and backspace") << QStringLiteral("\f\b[\f1\b]") << "[1]";
    QTest::newRow("single and double quotes") << "['a', \"b\"]"
                                              << "[\"a\",\"b\"]";
    QTest::newRow("quote of the other kind") << "['\"', \"'\"]"
                                             << "[\"\\\"\",\"'\"]";
    QTest::newRow("unquoted name") << "{file_name:\"x\"}"
                                   << "{\"file_name\":\"x\"}";
    // An unquoted name runs up to the colon with inner and trailing blanks kept: "{ a b :1}" gives
    // the name "a b ".
    QTest::newRow("unquoted name keeps blanks") << "{ a b :1}"
                                                << "{\"a b \":1}";
    QTest::newRow("single quoted name") << "{'a':1}"
                                        << "{\"a\":1}";
    QTest::newRow("words") << "[abc, True]"
                           << "[\"abc\",\"True\"]";
    // A word starts at its first non-blank and runs to a comma or the closing delimiter. Inside an
    // object only } or a comma ends it, so "hello ]" is one word; inside an array only ] or a
    // comma ends it, so "x}" is one word.
    QTest::newRow("word keeps blanks") << "[abc , x y]"
                                       << "[\"abc \",\"x y\"]";
    QTest::newRow("word in object") << "{a: hello ]}"
                                    << "{\"a\":\"hello ]\"}";
    QTest::newRow("word in array") << "[x}]"
                                   << "[\"x}\"]";
    QTest::newRow("keywords") << "[true,false,null]"
                              << "[true,false,null]";
    QTest::newRow("keywords before blanks") << "[true ,null\n]"
                                            << "[true,null]";
    // Words that merely begin with a keyword stay words.
    QTest::newRow("longer words") << "[trueish, nulls, false_, true.5, nullé]"
                                  << QStringLiteral(
                                         "[\"trueish\",\"nulls\",\"false_\",\"true.5\",\"nullé\"]");
    QTest::newRow("capital keywords are words") << "[TRUE, Null, F]"
                                                << "[\"TRUE\",\"Null\",\"F\"]";
    // At top level a word runs to the end of the text, commas and brackets included, and comes
    // back as a string.
    QTest::newRow("top-level word") << "hello, world]"
                                    << "=hello, world]";
    // A top-level keyword or number ends at its last character and the rest is ignored. In an
    // array, letters right after a number fail instead (see "[1x]" among the rejected rows).
    QTest::newRow("top-level keyword") << "true garbage"
                                       << "true";
    QTest::newRow("top-level number") << "12abc"
                                      << "12";
    // A leading + or point does not start a number, so the token becomes a word. After a minus,
    // however, a point may follow directly: "-.5" reads as -0.5.
    QTest::newRow("plus starts a word") << "[+1]"
                                        << "[\"+1\"]";
    QTest::newRow("point starts a word") << "[.5]"
                                         << "[\".5\"]";
    QTest::newRow("point without leading digit") << "[-.5]"
                                                 << "[-0.5]";
    // Raw control characters are allowed inside strings. The newline is written back escaped, and
    // DEL as it is.
    QTest::newRow("control characters in strings")
        << QStringLiteral("[\"\n\x7f\"]") << "[\"\\n\x7f\"]";
    QTest::newRow("nested") << "{a:[{b:{}}],c:[[]]}"
                            << "{\"a\":[{\"b\":{}}],\"c\":[[]]}";
}

void TestJson::relaxedGrammar()
{
    QFETCH(QString, json);
    QFETCH(QString, tree);
    QCOMPARE(treeText(json), tree);
}

// Each row must give no value at all: failing anywhere in the text leaves no partial tree.
void TestJson::rejectedText_data()
{
    QTest::addColumn<QString>("json");

    // Text holding only blanks or a comment has no value.
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << " \r\n\t";
    QTest::newRow("only a comment") << "/* x */";
    QTest::newRow("unfinished array") << "[1,2";
    QTest::newRow("missing comma") << "[1 2]";
    QTest::newRow("trailing comma in array") << "[1,]";
    QTest::newRow("leading comma") << "[,1]";
    QTest::newRow("trailing comma in object") << "{\"a\":1,}";
    QTest::newRow("member without colon") << "{\"a\" 1}";
    QTest::newRow("name without colon") << "{a}";
    QTest::newRow("empty name") << "{:1}";
    QTest::newRow("missing value") << "{\"a\":}";
    QTest::newRow("bracket mismatch") << "[1}";
    QTest::newRow("unfinished object") << "{\"a\":1";
    QTest::newRow("unfinished string") << "[\"abc]";
    QTest::newRow("backslash at end") << "[\"abc\\";
    QTest::newRow("short u escape") << R"(["\u12"])";
    QTest::newRow("bad u escape") << R"(["\u12g4"])";
    QTest::newRow("bad x escape") << R"(["\x1g"])";
    QTest::newRow("bad escape in name") << R"({"\x":1})";
    QTest::newRow("lone slash") << "/";
    QTest::newRow("slash not a comment") << "/x [1]";
    QTest::newRow("slash after value") << "[1] /x";
    QTest::newRow("slash inside array") << "[1 / 2]";
    // An unfinished block comment fails even after a complete value. A // comment running to the
    // end of the text leaves the array unclosed.
    QTest::newRow("unterminated comment") << "[1] /* open";
    QTest::newRow("unterminated comment inside") << "[1 /* open ]";
    QTest::newRow("line comment to end") << "[1 // ]";
    // A number token is checked as a whole. A bare sign, a second point, an empty exponent, or a
    // stray sign or letter fails rather than ending the number early.
    QTest::newRow("minus alone") << "[-]";
    QTest::newRow("two points") << "[1.2.3]";
    QTest::newRow("empty exponent") << "[1e]";
    QTest::newRow("sign inside number") << "[1-2]";
    QTest::newRow("sign before digits") << "[1+e5]";
    QTest::newRow("letter after number") << "[1x]";
    // In an array an unclosed word reads to the end of the text and fails. The same word at top
    // level would be accepted.
    QTest::newRow("word to end of text") << "[abc";
    QTest::newRow("keyword then letters in array") << "[true1]";
}

void TestJson::rejectedText()
{
    QFETCH(QString, json);
    QCOMPARE(treeText(json), QStringLiteral("<no value>"));
}

void TestJson::strictDocumentsAreAccepted_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("tree");

    QTest::newRow("scalar number") << "42"
                                   << "42";
    QTest::newRow("scalar string") << "\"x\""
                                   << "=x";
    QTest::newRow("scalar null") << " null "
                                 << "null";
    QTest::newRow("scalar false") << "false"
                                  << "false";
    QTest::newRow("empty name") << "{\"\":0}"
                                << "{\"\":0}";
    QTest::newRow("all escapes") << R"(["\"\\\/\b\f\n\r\t\u0000\u001F\u00e9\uFFFF"])"
                                 << QStringLiteral("[\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0000\\u001f\u00e9"
                                                   "\uffff\"]");
    QTest::newRow("numbers") << "[0,-0,1,-1,0.5,-0.25,1e5,1E+5,1e-5,-1.5E-3,10.0000001]"
                             << "[0,0,1,-1,0.5,-0.25,100000,100000,1e-05,-0.0015,10.0000001]";
    // At and past the int64 and double extremes: 2^64 prints as 1.84467440737096e+19, and 5e-324
    // reads as the smallest subnormal, printed as 4.94065645841247e-324.
    QTest::newRow("big numbers") << "[18446744073709551616,1e308,5e-324]"
                                 << "[1.84467440737096e+19,1e+308,4.94065645841247e-324]";
    QTest::newRow("all whitespace") << " \t\r\n[ \t\r\n1 \t\r\n, \t\r\n{ \"a\" \t\r\n: \t\r\n2 }]\n"
                                    << "[1,{\"a\":2}]";
    QTest::newRow("nested") << R"({"a":{"b":[1,[2,{"c":null}]],"d":true},"e":[]})"
                            << R"({"a":{"b":[1,[2,{"c":null}]],"d":true},"e":[]})";
    QTest::newRow("names with delimiters") << R"({"a:b":1,"c,d":2,"{}":3})"
                                           << R"({"a:b":1,"c,d":2,"{}":3})";
    QTest::newRow("non-ascii text")
        << QStringLiteral("[\"网盘\U0001F600\"]") << QStringLiteral("[\"网盘\U0001F600\"]");
}

void TestJson::strictDocumentsAreAccepted()
{
    QFETCH(QString, json);
    QFETCH(QString, tree);
    // treeText only decides whether the row is an object; any other row is compared as whole text.
    const QString text = treeText(json);
    if (text.startsWith(QLatin1Char('{'))) {
        // Member order is not text order; compare the members one by one.
        const IJsonValue object = ParseJson(json);
        const IJsonValue expected = ParseJson(tree);
        // The member counts must match first, so a missing or extra member fails. Then each
        // expected name is looked up in the parsed object.
        QCOMPARE(TJsonTable(object).count(), TJsonTable(expected).count());
        for (int i = 0; i < TJsonTable(expected).count(); ++i) {
            const QString name = TJsonTable(expected).nameAt(i).toString();
            QCOMPARE(MemberText(object, name), MemberText(expected, name));
        }
    } else {
        QCOMPARE(text, tree);
    }
}

// The scan looks at eight code units at a time where it can: the quote or
// backslash that ends a run may fall in any lane, in a later block or in
// the tail, and the text may end in the middle of a string.
void TestJson::stringScanStops_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("tree");

    // a(n) is n letters 'a'. Lanes count from the first unit after the opening quote: with a(7)
    // the closing quote is unit 7 of 0 to 7, the last lane of the first block, and a(8) puts it in
    // the first lane of the second block.
    const auto a = [](int n) { return QString(n, QLatin1Char('a')); };
    QTest::newRow("quote first") << "\"\""
                                 << "=";
    QTest::newRow("quote in the last lane") << "\"" + a(7) + "\""
                                            << "=" + a(7);
    QTest::newRow("quote in the first lane of the second block") << "\"" + a(8) + "\""
                                                                 << "=" + a(8);
    QTest::newRow("quote in the last lane of the second block") << "\"" + a(15) + "\""
                                                                << "=" + a(15);
    QTest::newRow("quote in the tail") << "\"" + a(19) + "\""
                                       << "=" + a(19);
    QTest::newRow("backslash in the first lane") << "\"\\n" + a(9) + "\""
                                                 << "=\n" + a(9);
    QTest::newRow("escape split between two blocks") << "\"" + a(6) + "\\t" + a(9) + "\""
                                                     << "=" + a(6) + "\t" + a(9);
    // Nine escaped backslashes take 18 units, so escapes land in every lane, and they read back as
    // nine backslashes.
    QTest::newRow("escapes in every lane") << "\"" + QString("\\\\").repeated(9) + "\""
                                           << "=" + QString(9, QLatin1Char('\\'));
    // The backslash is unit 7 and the quote it escapes is unit 8, across the block boundary. That
    // quote must not end the string.
    QTest::newRow("escaped quote at a block boundary") << "\"" + a(7) + "\\\"" + a(8) + "\""
                                                       << "=" + a(7) + "\"" + a(8);
    QTest::newRow("other quote inside, double-quoted") << "\"" + a(3) + "'" + a(12) + "\""
                                                       << "=" + a(3) + "'" + a(12);
    QTest::newRow("other quote inside, single-quoted") << "'" + a(10) + "\"" + a(3) + "'"
                                                       << "=" + a(10) + "\"" + a(3);
    // With no closing quote the scan meets the end of text, either exactly at a block boundary (16
    // units) or inside a partial block (11). Either way the document has no value.
    QTest::newRow("unterminated, ends on a block boundary") << "\"" + a(16) << "<no value>";
    QTest::newRow("unterminated, ends in the tail") << "\"" + a(11) << "<no value>";
    QTest::newRow("ends with a backslash") << "\"" + a(15) + "\\"
                                           << "<no value>";
}

void TestJson::stringScanStops()
{
    QFETCH(QString, json);
    QFETCH(QString, tree);
    QCOMPARE(treeText(json), tree);
    // The same string after an odd number of units, so the blocks fall
    // elsewhere in memory and in the text.
    const IJsonValue object = ParseJson("{v:" + json + "}");
    // For a rejected string the whole object is absent, and MemberText on an absent value is
    // empty. That matches the empty string expected for the "<no value>" rows.
    QCOMPARE(MemberText(object, u"v"), tree.startsWith(QLatin1Char('=')) ? tree.mid(1) : QString());
}

// Compares the scan the parser reports with LUMO_JSON_STRING_SCAN from the build. This confirms
// that the scan tests above exercised the scan the build selected.
void TestJson::buildRunsTheIntendedStringScan()
{
    QCOMPARE(QByteArray(JsonParser::stringScan()), QByteArray(LUMO_JSON_STRING_SCAN));
}

// A list of file records: numbers and strings both come back as text, escaped slashes are
// unescaped, a missing member reads as empty, and an index past the end gives no value.
void TestJson::searchReply()
{
    const IJsonValue reply = ParseJson(QStringLiteral(
        "[{\"file_name\":\"a.txt\",\"file_size\":1024},\n"
        " {\"file_name\":\"中文.rar\",\"file_extension\":\"rar\",\"file_size\":\"2048\","
        "\"file_value\":3.5,\"file_views\":120,\"file_time\":\"2013-09-24\","
        "\"s_url\":\"http:\\/\\/pan.example\\/s\\/1\",\"file_id\":77}]"));
    const TJsonArray hits = ArrayOf(reply);
    QVERIFY(hits);
    QCOMPARE(Length(hits), 2);
    QCOMPARE(MemberText(ItemAt(hits, 0), u"file_size"), QStringLiteral("1024"));
    // The first record has no file_time, so its text is empty, just as an empty string would give.
    QCOMPARE(MemberText(ItemAt(hits, 0), u"file_time"), QString());
    const IJsonValue second = ItemAt(hits, 1);
    QCOMPARE(MemberText(second, u"file_name"), QStringLiteral("中文.rar"));
    QCOMPARE(MemberText(second, u"file_extension"), QStringLiteral("rar"));
    QCOMPARE(MemberText(second, u"file_size"), QStringLiteral("2048"));
    QCOMPARE(MemberText(second, u"file_value"), QStringLiteral("3.5"));
    QCOMPARE(MemberText(second, u"file_views"), QStringLiteral("120"));
    QCOMPARE(MemberText(second, u"file_time"), QStringLiteral("2013-09-24"));
    QCOMPARE(MemberText(second, u"s_url"), QStringLiteral("http://pan.example/s/1"));
    QCOMPARE(MemberText(second, u"file_id"), QStringLiteral("77"));
    QVERIFY(!ItemAt(hits, 2));
}

// Accessors on the wrong kind of value, or on no value, return empty results rather than failing.
void TestJson::accessorsOnWrongKinds()
{
    const IJsonValue object = ParseJson(u"{\"a\":[1]}");
    QVERIFY(object);
    // An object is not an array, so ArrayOf gives an absent array of length 0 with no items.
    QVERIFY(!ArrayOf(object));
    QCOMPARE(Length(ArrayOf(object)), 0);
    QVERIFY(!ItemAt(ArrayOf(object), 0));

    const IJsonValue none = ParseJson(u"[");
    QVERIFY(!none);
    QVERIFY(!ArrayOf(none));
    QCOMPARE(MemberText(none, u"a"), QString());
    QCOMPARE(none.text(), QString());

    const TJsonArray array = ArrayOf(ParseJson(u"[{\"a\":1}, \"s\", null]"));
    QCOMPARE(Length(array), 3);
    // Negative and past-the-end indices both give no value.
    QVERIFY(!ItemAt(array, -1));
    QVERIFY(!ItemAt(array, 3));
    QCOMPARE(MemberText(array.itemAt(0), u"a"), QStringLiteral("1"));
    QCOMPARE(MemberText(array.itemAt(1), u"a"), QString());
    // A null element is a value of its own, not the absence of one.
    QVERIFY(ItemAt(array, 2));
    QCOMPARE(ItemAt(array, 2).kind(), JsonKind::Null);
    // The text of a container member is its compact JSON, "[1]" here.
    QCOMPARE(MemberText(ParseJson(u"{\"a\":[1]}"), u"a"), QStringLiteral("[1]"));
}

void TestJson::memberLookupIsExact()
{
    // 2000 numbered members and four letter names, 2004 in all. Every lookup must match the name
    // exactly, including case, trailing blanks and length.
    QString json = QStringLiteral("{");
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        json += QStringLiteral("\"m%1\":%1,").arg(i);
    json += QStringLiteral("\"A\":\"upper\",\"a\":\"lower\",\"a \":\"blank\",\"ab\":\"two\"}");
    const IJsonValue object = ParseJson(json);
    QVERIFY(object);
    QCOMPARE(TJsonTable(object).count(), count + 4);
    for (int i = 0; i < count; ++i)
        QCOMPARE(MemberText(object, QStringLiteral("m%1").arg(i)), QString::number(i));
    QCOMPARE(MemberText(object, u"A"), QStringLiteral("upper"));
    QCOMPARE(MemberText(object, u"a"), QStringLiteral("lower"));
    QCOMPARE(MemberText(object, u"a "), QStringLiteral("blank"));
    QCOMPARE(MemberText(object, u"ab"), QStringLiteral("two"));
    QCOMPARE(MemberText(object, u"m"), QString());
    // Names alike at both ends and in length differ only in the middle.
    const IJsonValue alike =
        ParseJson(u"{\"abcd1wxyz\":1,\"abcd2wxyz\":2,\"abcd\":3,\"abc\":4,\"abce\":5}");
    QCOMPARE(MemberText(alike, u"abcd1wxyz"), QStringLiteral("1"));
    QCOMPARE(MemberText(alike, u"abcd2wxyz"), QStringLiteral("2"));
    QCOMPARE(MemberText(alike, u"abcd3wxyz"), QString());
    QCOMPARE(MemberText(alike, u"abcd"), QStringLiteral("3"));
    QCOMPARE(MemberText(alike, u"abc"), QStringLiteral("4"));
    QCOMPARE(MemberText(alike, u"abce"), QStringLiteral("5"));
    // A name just past the numbered range and the empty name both miss.
    QCOMPARE(MemberText(object, u"m2000"), QString());
    QCOMPARE(MemberText(object, u""), QString());
}

void TestJson::duplicateNameKeepsLastValue()
{
    // When a name repeats, the later value wins and the count stays at the number of distinct
    // names: two here.
    QCOMPARE(MemberText(ParseJson(u"{\"a\":1,\"b\":2,\"a\":3}"), u"a"), QStringLiteral("3"));
    QCOMPARE(TJsonTable(ParseJson(u"{\"a\":1,\"b\":2,\"a\":3}")).count(), 2);
    QString many = QStringLiteral("{");
    // Each of the 100 rounds adds x and a new y name. That makes 100 y names plus one x, so 101
    // members, and x ends as the word "last".
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("x:%1,y%1:0,").arg(i);
    many += QStringLiteral("x:last}");
    QCOMPARE(MemberText(ParseJson(many), u"x"), QStringLiteral("last"));
    QCOMPARE(TJsonTable(ParseJson(many)).count(), 101);
}

void TestJson::valuesOutliveTheirTree()
{
    // Declared outside the block so the handles outlive both root and text.
    IJsonValue hit;
    TJsonArray inner;
    {
        QString text = QStringLiteral("[{\"file_name\":\"kept.txt\"}, [7, 8]]");
        const IJsonValue root = ParseJson(text);
        hit = ItemAt(ArrayOf(root), 0);
        inner = ArrayOf(ItemAt(ArrayOf(root), 1));
        text.fill(QLatin1Char('x')); // the reader keeps no reference to the text either
    }
    QCOMPARE(MemberText(hit, u"file_name"), QStringLiteral("kept.txt"));
    QCOMPARE(Length(inner), 2);
    QCOMPARE(ItemAt(inner, 1).text(), QStringLiteral("8"));
}

// Each open array or object is one level: 31 levels are accepted and 32 are not, whatever the mix
// of containers.
void TestJson::nestingLimit_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("accepted");

    // nest(open, inner, close, n) repeats open n times, then adds inner, then repeats close n
    // times.
    const auto nest = [](const QString& open, const QString& inner, const QString& close, int n) {
        return open.repeated(n) + inner + close.repeated(n);
    };
    QTest::newRow("arrays 31") << nest("[", "1", "]", 31) << true;
    QTest::newRow("arrays 32") << nest("[", "1", "]", 32) << false;
    // An empty array at the 32nd level fails too, so opening that level is enough to fail.
    QTest::newRow("empty arrays 32") << nest("[", "", "]", 32) << false;
    QTest::newRow("objects 31") << nest("{a:", "1", "}", 31) << true;
    QTest::newRow("objects 32") << nest("{a:", "1", "}", 32) << false;
    // Each of the 15 rounds opens an array and an object, 30 levels, and the inner [1] makes 31.
    // With 16 rounds there are 32 levels even without an inner container.
    QTest::newRow("mixed 31") << nest("[{a:", "[1]", "}]", 15) << true;
    QTest::newRow("mixed 32") << nest("[{a:", "1", "}]", 16) << false;
    // Two 30-deep arrays inside an outer one each reach depth 31. The limit is on depth, not on
    // the total number of containers.
    QTest::newRow("siblings 31") << "[" + nest("[", "1", "]", 30) + "," + nest("[", "2", "]", 30) +
                                        "]"
                                 << true;
}

void TestJson::nestingLimit()
{
    QFETCH(QString, json);
    QFETCH(bool, accepted);
    QCOMPARE(bool(ParseJson(json)), accepted);
}

void TestJson::deepNestingGivesNoValue()
{
    // 100000 openers, alone or with a value and another 100000 openers after them, must give no
    // value and return.
    for (const QString& open :
         {QStringLiteral("["), QStringLiteral("{a:"), QStringLiteral("[{'a':")}) {
        const QString json = open.repeated(100000);
        QVERIFY(!ParseJson(json));
        QVERIFY(!ParseJson(json + QStringLiteral("1") + json));
    }
}

void TestJson::textEndsAtFirstNul()
{
    // Reading stops at the first NUL unit as if the text ended there. The "/x" after it is never
    // seen, a bracket after it does not close the array, and a top-level word ends at it.
    QString text = QStringLiteral("[1]");
    text += QChar(0);
    text += QStringLiteral(" /x");
    QCOMPARE(treeText(text), QStringLiteral("[1]"));
    QString cut = QStringLiteral("[1");
    cut += QChar(0);
    cut += QStringLiteral("]");
    QVERIFY(!ParseJson(cut));
    QString word = QStringLiteral("hello");
    word += QChar(0);
    word += QStringLiteral("world");
    QCOMPARE(ParseJson(word).text(), QStringLiteral("hello"));
}

void TestJson::truncatedDocumentsGiveNoValue()
{
    const QString json = QStringLiteral(
        "[{\"file_name\":\"中文 \\u4e2d.txt\", s_url: 'http://x/\\x41', file_size:1024, "
        "v:3.25, w:2.000001e3, t:true, n:null, word:abc /* c */, a:[[],{}]}]");
    // The full document must read. The loop then cuts it at every shorter length, including zero,
    // so cuts fall inside escapes, names, numbers, words and comments.
    QVERIFY(ParseJson(json));
    for (int length = 0; length < json.size(); ++length)
        QVERIFY2(!ParseJson(QStringView(json).left(length)), qPrintable(json.left(length)));
}

void TestJson::binaryInputIsSafe()
{
    // Random code units, and random mixes of the characters that matter to
    // the grammar: no crash or hang. An array or object read from them is
    // written as JSON text that reads back as the same tree.
    QRandomGenerator random(20130924);
    // The literal's size counts its closing NUL, hence size - 1 when drawing an index. A control
    // unit and a lone high surrogate are among the characters.
    const char16_t alphabet[] = u"[]{}:,\"'\\/*\n -.0123456789eEtruefalsnxu\x01\xd800\x4e2d";
    for (int round = 0; round < 2000; ++round) {
        QString text(int(random.bounded(1, 200)), Qt::Uninitialized);
        // Odd rounds draw from the alphabet, even rounds from every 16-bit unit.
        const bool grammar = round % 2;
        for (QChar& c : text) {
            c = grammar ? QChar(alphabet[random.bounded(int(std::size(alphabet) - 1))])
                        : QChar(char16_t(random.bounded(0x10000)));
        }
        const IJsonValue value = ParseJson(text);
        // Only containers are round-tripped. A string's text carries no quotes, so reading it
        // again would not give the same value.
        if (value && (value.kind() == JsonKind::Array || value.kind() == JsonKind::Object))
            QCOMPARE(treeText(value.text()), value.text());
    }
    // Trees of every kind of value, strings of any code units among them.
    for (int round = 0; round < 1000; ++round) {
        // Wrapping the document in an array lets scalars, strings included, be compared through
        // JSON text, and every generated document must be accepted.
        const QString text = QLatin1Char('[') + randomDocument(random) + QLatin1Char(']');
        const IJsonValue value = ParseJson(text);
        QVERIFY2(value, qPrintable(text));
        QCOMPARE(treeText(value.text()), value.text());
    }
}

void TestJson::largeDocument()
{
    // Many elements and long texts: counts and contents survive intact.
    QString json = QStringLiteral("[");
    // 100000 small objects followed by one string of 1 << 20 = 1048576 units, so the array has
    // count + 1 elements and the last one is the long string.
    const int count = 100000;
    for (int i = 0; i < count; ++i)
        json += QStringLiteral("{\"i\":%1,\"s\":\"v%1\"},").arg(i);
    json += QLatin1Char('"') + QString(1 << 20, QLatin1Char('z')) + QStringLiteral("\"]");
    const TJsonArray array = ArrayOf(ParseJson(json));
    QCOMPARE(Length(array), count + 1);
    QCOMPARE(MemberText(ItemAt(array, 12345), u"s"), QStringLiteral("v12345"));
    QCOMPARE(MemberText(ItemAt(array, count - 1), u"i"), QString::number(count - 1));
    // The long string must keep all of its units.
    QCOMPARE(ItemAt(array, count).text().size(), 1 << 20);
}

// Runs TestJson without creating an application object; the moc include supplies the Q_OBJECT code
// for a class defined in a .cpp file.
QTEST_APPLESS_MAIN(TestJson)
#include "tst_json.moc"
