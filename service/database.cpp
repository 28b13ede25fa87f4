/*
 * Keeps the service's SQLite file: it builds the file when missing from generated catalogue
 * records, remakes older catalogue tables in place, and answers searches, file details, ratings
 * and reports. The constructor works in a fixed order: it builds into a side file that is then
 * renamed, upgrades, opens one test connection and starts a writer thread. Each public call
 * borrows a connection through Lease from a pool guarded by mutex_ and available_, and writing
 * calls also hold writeMutex_. logSearch only counts searches in memory; the writer thread stores
 * the counts every writeInterval and once more when the destructor stops it.
 */
#include "service/database.h"

#include "service/catalogue_generator.h"
#include "service/service_error.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>

namespace {

// The most connections open at once; once all of them are lent out, acquire waits until one is
// released.
constexpr std::size_t maxConnections = 8;
// How often the search log's counts are written: one short write
// transaction now and then, however many searches come.
constexpr std::chrono::seconds writeInterval(5);
// Above this many index matches, hits are found by the ordered name scan.
constexpr std::int64_t manyMatches = 4000;

// Turns the connection's last SQLite error into a 500 ServiceError; a null connection gives the
// out-of-memory text instead.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw ServiceError(500, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Runs one or more semicolon-separated statements that return no rows; SQLite's error text is
// copied before sqlite3_free releases it, then thrown as a 500.
void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw ServiceError(500, std::string("database: ") + message);
    }
}

// A prepared statement that finalises itself.
class Statement
{
public:
    // Prepares with the string's byte length; a failed prepare throws before the object exists, so
    // no destructor runs.
    Statement(sqlite3* db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            fail(db, "database");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as build's day offset
    // string may be bound and destroyed before step.
    Statement& bind(int index, const std::string& text)
    {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t number)
    {
        check(sqlite3_bind_int64(stmt_, index, number));
        return *this;
    }
    Statement& bind(int index, double number)
    {
        check(sqlite3_bind_double(stmt_, index, number));
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        // SQLITE_DONE ends the rows with false; any other code throws, including a busy result
        // after the timeout.
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(db_, "database");
        return false;
    }
    // Readies the statement for the next round of a loop; bindings are cleared too, so a parameter
    // left unbound in the next round reads as NULL, not as the last value.
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    // A NULL column yields an empty string; the byte count is asked after sqlite3_column_text so
    // it measures that text form.
    std::string text(int column) const
    {
        const unsigned char* value = sqlite3_column_text(stmt_, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, "database");
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLITE_OPEN_NOMUTEX drops SQLite's per-connection locking, which the pool can do because a Lease
// gives each connection to one thread at a time; busy_timeout makes a locked file wait up to 5000
// ms before a statement fails.
sqlite3* openConnection(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw ServiceError(500, "cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9, only
// C3 counts, giving 1.
std::size_t characters(const std::string& utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

// What a word is trimmed of: the blanks a keyword is split at, the
// ideographic space included. SQLite's trim() takes them as characters.
const char blanks[] = " \t\n\v\f\r\xE3\x80\x80";
const std::string ideographicSpace = "\xE3\x80\x80";

// The length of the blank that starts at `at`, 0 when none does.
std::size_t blankAt(const std::string& utf8, std::size_t at)
{
    if (at >= utf8.size())
        return 0;
    if (utf8.compare(at, ideographicSpace.size(), ideographicSpace) == 0)
        return ideographicSpace.size();
    // strchr also finds the string's terminating NUL, so a '\0' byte is ruled out separately.
    return std::strchr(" \t\n\v\f\r", utf8[at]) && utf8[at] != '\0' ? 1 : 0;
}

// Strips leading and trailing blanks as blankAt defines them. The tail is walked back one byte for
// a single-byte blank, or the whole ideographic space when it ends there; the lone last byte of
// that space is not a blank by itself.
std::string trimmed(const std::string& utf8)
{
    std::size_t begin = 0;
    while (std::size_t length = blankAt(utf8, begin))
        begin += length;
    std::size_t end = utf8.size();
    while (end > begin) {
        if (blankAt(utf8, end - 1) == 1)
            end -= 1;
        else if (end - begin >= ideographicSpace.size() &&
                 blankAt(utf8, end - ideographicSpace.size()) == ideographicSpace.size())
            end -= ideographicSpace.size();
        else
            break;
    }
    return utf8.substr(begin, end - begin);
}

// Raised whenever the catalogue's tables change; an older file gets new
// catalogue tables at its next start and keeps its ratings, reports and log.
constexpr int catalogueVersion = 2;

// Catalogue tables only; upgrade drops and remakes exactly these, while the tables in schema
// survive. files_fts is an external-content FTS5 index over files.name keyed by files.id, so it
// keeps no copy of the names and must be rebuilt after files change.
const char* catalogueSchema = R"(
CREATE TABLE folders(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE);
CREATE TABLE files(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    extension TEXT NOT NULL,
    size INTEGER NOT NULL,
    value INTEGER NOT NULL,
    views INTEGER NOT NULL,
    indexed TEXT NOT NULL,
    share_url TEXT NOT NULL,
    name_length INTEGER NOT NULL,
    folder_id INTEGER NOT NULL REFERENCES folders(id));
-- Hits come in this order, so a substring scan along it can stop at the
-- first hundred hits.
CREATE INDEX files_rank ON files(name_length, views DESC, name);
CREATE INDEX files_folder ON files(folder_id, views DESC);
CREATE VIRTUAL TABLE files_fts USING fts5(
    name, content='files', content_rowid='id', tokenize='trigram');
)";

// Tables kept across catalogue versions; only build creates them.
const char* schema = R"(
CREATE TABLE reviews(
    id INTEGER PRIMARY KEY,
    file_id INTEGER NOT NULL,
    score INTEGER NOT NULL,
    score_text TEXT NOT NULL,
    created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
CREATE INDEX reviews_file ON reviews(file_id);
CREATE TABLE reports(
    id INTEGER PRIMARY KEY,
    file_id INTEGER NOT NULL,
    content TEXT NOT NULL,
    created TEXT NOT NULL DEFAULT (datetime('now', 'localtime')));
CREATE INDEX reports_file ON reports(file_id);
CREATE TABLE search_log(
    word TEXT NOT NULL,
    day TEXT NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY(word, day));
)";

// Creates and fills the catalogue tables, inside the caller's transaction.
void fillCatalogue(sqlite3* db, std::int64_t records)
{
    exec(db, catalogueSchema);
    CatalogueGenerator generator;
    std::map<std::string, std::int64_t> folders;
    Statement addFolder(db, "INSERT INTO folders VALUES(?1, ?2)");
    Statement insert(db, "INSERT INTO files VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    for (std::int64_t id = 1; id <= records; ++id) {
        FileRecord file = generator.record(id);
        // The id argument is folders.size() + 1, taken before the insert, so new folders get 1, 2,
        // 3 in first-seen order; for a folder already present that id is discarded and the stored
        // one returned.
        auto [folder, added] =
            folders.emplace(file.folder, static_cast<std::int64_t>(folders.size() + 1));
        if (added) {
            addFolder.bind(1, folder->second).bind(2, folder->first);
            addFolder.step();
            addFolder.reset();
        }
        insert.bind(1, file.id).bind(2, file.name).bind(3, file.extension);
        insert.bind(4, file.size).bind(5, static_cast<std::int64_t>(file.value));
        insert.bind(6, file.views).bind(7, file.indexed).bind(8, file.shareUrl);
        // name_length stores characters, not bytes, so files_rank orders names by character count.
        insert.bind(9, static_cast<std::int64_t>(characters(file.name)));
        insert.bind(10, folder->second);
        insert.step();
        insert.reset();
    }
    // One rebuild fills the trigram index from every row after all inserts.
    exec(db, "INSERT INTO files_fts(files_fts) VALUES('rebuild')");
    // Set last and inside the caller's transaction, so a file counts as current only once its
    // catalogue is complete.
    exec(db, ("PRAGMA user_version=" + std::to_string(catalogueVersion)).c_str());
}

// Gives a file made by an older service the current catalogue tables, with
// as many files as it had.
void upgrade(const std::string& path)
{
    // Opened without CREATE, since the constructor has already made sure the file exists.
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE);
    try {
        bool current = false;
        {
            Statement version(db, "PRAGMA user_version");
            // Any version below catalogueVersion leads to a rebuild, including the 0 of a file
            // that never set one.
            current = version.step() && version.integer(0) >= catalogueVersion;
        }
        if (current) {
            sqlite3_close(db);
            return;
        }
        std::int64_t records = 0;
        {
            Statement count(db, "SELECT count(*) FROM files");
            // The old row count is kept, so the catalogue is refilled with the same number of
            // records.
            records = count.step() ? count.integer(0) : 0;
        }
        // BEGIN IMMEDIATE takes the write lock before the drops; if filling fails, the rollback
        // below brings the old tables back.
        exec(db, "BEGIN IMMEDIATE");
        exec(db, "DROP TABLE IF EXISTS files_fts; DROP TABLE IF EXISTS files;"
                 " DROP TABLE IF EXISTS folders");
        fillCatalogue(db, records);
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void build(const std::string& path, std::int64_t records)
{
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // No journal and no syncing while building: the constructor builds into a side file and
        // renames it only after this returns, so a crash leaves nothing to recover.
        exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        exec(db, "BEGIN");
        exec(db, schema);
        fillCatalogue(db, records);
        {
            // Yesterday's and older searches, so the hot-word bar has words
            // from the first start on.
            Statement insert(db,
                             "INSERT INTO search_log VALUES(?1, date('now', 'localtime', ?2), ?3)");
            const auto& words = CatalogueGenerator::popularWords();
            for (std::size_t i = 0; i < words.size(); ++i) {
                for (int day = 1; day <= 10; ++day) {
                    // Seed counts stay between 1 and 10. For example, with 5 words, i = 0 and day
                    // = 1 give 15 % 7 + 5 % 4 + 1 = 1 + 1 + 1 = 3.
                    std::int64_t count = static_cast<std::int64_t>((words.size() - i) * 3 % 7 +
                                                                   (i * 7 + day * 5) % 4 + 1);
                    insert.bind(1, words[i]).bind(2, "-" + std::to_string(day) + " days");
                    insert.bind(3, count);
                    insert.step();
                    insert.reset();
                }
            }
        }
        exec(db, "COMMIT");
        // WAL is switched on after the commit, since the mode can't change inside a transaction;
        // from then on, readers on pooled connections don't block the one writer.
        exec(db, "PRAGMA journal_mode=WAL");
    } catch (...) {
        // No rollback is needed here: the side file is discarded and removed at the next start.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Escapes the LIKE wildcards of a term.
std::string likePattern(const std::string& term)
{
    // Wraps the term for a substring LIKE with '\' as the escape: 50%_off becomes %50\%\_off%.
    std::string pattern = "%";
    for (char c : term) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// Quotes the term as one FTS5 string and doubles any inner quotes, so operators and punctuation in
// it match as text: ab"c becomes "ab""c".
std::string ftsPhrase(const std::string& term)
{
    std::string phrase = "\"";
    for (char c : term) {
        if (c == '"')
            phrase += '"';
        phrase += c;
    }
    return phrase + "\"";
}

// The column order here is the order in which readFile reads by index, so the two must change
// together; each query using it must alias files as f and folders as d.
const char* selectFiles = "SELECT f.id, f.name, f.extension, f.size, f.value, f.views, f.indexed,"
                          " f.share_url, d.path";

FileRecord readFile(const Statement& row)
{
    FileRecord file;
    file.id = row.integer(0);
    file.name = row.text(1);
    file.extension = row.text(2);
    file.size = row.integer(3);
    file.value = static_cast<int>(row.integer(4));
    file.views = row.integer(5);
    file.indexed = row.text(6);
    file.shareUrl = row.text(7);
    file.folder = row.text(8);
    return file;
}

// Then the files that hold the keyword only with their folder's path, most
// popular first. Only folders that hold one of the words are walked, so a
// keyword no folder holds costs one look at the few folders.
void appendFolderMatches(sqlite3* db, const std::vector<std::string>& terms, int limit,
                         std::vector<FileRecord>& files)
{
    // The WHERE clause reads: some term in the folder path, each term in the path or the name, and
    // not every term in the name. The last part leaves out files the name query has already
    // returned, because this runs only when that query gave fewer than its limit. With terms a and
    // b, the patterns are ?1 and ?2 and the limit is ?3.
    std::string anyInFolder;
    std::string eachSomewhere;
    std::string allInName;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const std::string p = "?" + std::to_string(i + 1);
        const std::string inFolder = "d.path LIKE " + p + " ESCAPE '\\'";
        const std::string inName = "f.name LIKE " + p + " ESCAPE '\\'";
        anyInFolder += (i ? " OR " : "") + inFolder;
        eachSomewhere += " AND (" + inFolder + " OR " + inName + ")";
        allInName += (i ? " AND " : "") + inName;
    }
    // CROSS JOIN keeps folders as the outer loop, so the path test runs once per folder, and
    // files_folder then lists only that folder's files by views.
    Statement query(db, std::string(selectFiles) +
                            " FROM folders d CROSS JOIN files f INDEXED BY files_folder"
                            " ON f.folder_id = d.id WHERE (" +
                            anyInFolder + ")" + eachSomewhere + " AND NOT (" + allInName +
                            ") ORDER BY f.views DESC, f.id LIMIT ?" +
                            std::to_string(terms.size() + 1));
    for (std::size_t i = 0; i < terms.size(); ++i)
        query.bind(static_cast<int>(i + 1), likePattern(terms[i]));
    query.bind(static_cast<int>(terms.size() + 1), static_cast<std::int64_t>(limit));
    while (query.step())
        files.push_back(readFile(query));
}

} // namespace

// Borrows a connection for the length of a call.
class Database::Lease
{
public:
    // Acquires in the constructor and gives the connection back in the destructor, so a throw
    // anywhere in a call still returns it.
    explicit Lease(Database& database) : database_(database), db_(database.acquire()) {}
    ~Lease() { database_.release(db_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    sqlite3* get() const { return db_; }

private:
    Database& database_;
    sqlite3* db_;
};

Database::Database(const std::string& path, std::int64_t records) : path_(path)
{
    namespace fs = std::filesystem;
    if (!fs::exists(path)) {
        // Build beside it and move it in place, so an interrupted first
        // start leaves no half-made catalogue behind.
        std::string partial = path + ".partial";
        std::error_code ignored;
        // A leftover side file from an interrupted start is removed first; a missing one is not an
        // error.
        fs::remove(partial, ignored);
        build(partial, records);
        fs::rename(partial, path);
    }
    // Runs on every start, including right after a build, where the version check ends it at once.
    upgrade(path);
    release(acquire()); // fails early when the file is unusable
    // Started last, once the file has proved usable; the destructor stops the thread and joins it.
    writer_ = std::thread([this] { writeSearchLog(); });
}

Database::~Database()
{
    {
        // stopping_ is set under writerMutex_, so the writer's wait predicate can't miss it
        // between its check and its sleep.
        std::lock_guard<std::mutex> lock(writerMutex_);
        stopping_ = true;
    }
    writerWake_.notify_all();
    writer_.join(); // it records what is left first
    // Only idle connections are closed, so every Lease must have ended before destruction.
    for (sqlite3* db : idle_)
        sqlite3_close(db);
}

sqlite3* Database::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until a connection is idle or fewer than maxConnections are open; idle connections are
    // reused first.
    available_.wait(lock, [this] { return !idle_.empty() || open_ < maxConnections; });
    if (!idle_.empty()) {
        sqlite3* db = idle_.back();
        idle_.pop_back();
        return db;
    }
    // The slot is counted before unlocking, so other callers see it as taken while the slow open
    // runs outside the lock; if opening fails, the slot is given back and one waiter is woken.
    ++open_;
    lock.unlock();
    try {
        sqlite3* db = openConnection(path_, SQLITE_OPEN_READWRITE);
        // The catalogue is read through a shared memory map, not through a
        // small page cache of each connection.
        exec(db, "PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456; PRAGMA cache_size=-16000");
        return db;
    } catch (...) {
        lock.lock();
        --open_;
        available_.notify_one();
        throw;
    }
}

void Database::release(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Connections are not closed here; the pool grows up to maxConnections, and the destructor
    // closes the idle ones.
    idle_.push_back(db);
    available_.notify_one();
}

std::vector<FileRecord> Database::search(const std::vector<std::string>& terms, int limit)
{
    // Only terms of three or more characters go into the FTS5 match, as phrases joined by spaces,
    // which FTS5 reads as AND; shorter terms are left to LIKE.
    std::string match;
    for (const auto& term : terms) {
        if (characters(term) >= 3)
            match += (match.empty() ? "" : " ") + ftsPhrase(term);
    }

    Lease lease(*this);
    // Files named after the keyword come first, ranked by name length (the
    // shorter the name, the more of it the keyword makes up), then
    // popularity. Words of three characters or more are looked up in the
    // trigram index; but when they match many files, walking the names in
    // rank order and stopping at the hundredth hit is faster than sorting
    // them all. Both ways give the same hits.
    bool viaTrigrams = false;
    if (!match.empty()) {
        // The inner LIMIT stops counting at manyMatches, so the decision reads at most that many
        // index hits; a count equal to it means at least that many.
        Statement count(lease.get(), "SELECT count(*) FROM (SELECT 1 FROM files_fts"
                                     " WHERE files_fts MATCH ?1 LIMIT ?2)");
        count.bind(1, match).bind(2, static_cast<std::int64_t>(manyMatches));
        viaTrigrams = count.step() && count.integer(0) < manyMatches;
    }

    std::string sql = std::string(selectFiles) + " FROM ";
    sql += viaTrigrams ? "files_fts CROSS JOIN files f ON f.id = files_fts.rowid"
                         " CROSS JOIN folders d ON d.id = f.folder_id WHERE files_fts MATCH ?1"
                       : "files f INDEXED BY files_rank CROSS JOIN folders d ON d.id = f.folder_id"
                         " WHERE 1";
    // In the trigram plan, terms already in the match are skipped and every other term becomes a
    // LIKE. Patterns are numbered from ?2 either way, with ?1 kept for the match, and the limit
    // follows them. For example, terms ab and report with few matches give MATCH ?1, LIKE ?2 for
    // ab and LIMIT ?3; with many matches, LIKE ?2 and ?3 cover both and LIMIT is ?4.
    std::vector<std::string> patterns;
    for (const auto& term : terms) {
        if (viaTrigrams && characters(term) >= 3)
            continue;
        patterns.push_back(likePattern(term));
        sql += " AND f.name LIKE ?" + std::to_string(patterns.size() + 1) + " ESCAPE '\\'";
    }
    // The ORDER BY follows files_rank's columns, so the rank-order scan can stop at the limit;
    // f.id breaks any remaining ties.
    sql += " ORDER BY f.name_length, f.views DESC, f.name, f.id LIMIT ?" +
           std::to_string(patterns.size() + 2);

    std::vector<FileRecord> files;
    {
        Statement query(lease.get(), sql);
        if (viaTrigrams)
            query.bind(1, match);
        for (std::size_t i = 0; i < patterns.size(); ++i)
            query.bind(static_cast<int>(i + 2), patterns[i]);
        query.bind(static_cast<int>(patterns.size() + 2), static_cast<std::int64_t>(limit));
        while (query.step())
            files.push_back(readFile(query));
    }
    // Folder matches fill only what the name hits left of the limit.
    if (static_cast<int>(files.size()) < limit)
        appendFolderMatches(lease.get(), terms, limit - static_cast<int>(files.size()), files);
    return files;
}

std::int64_t Database::countMatches(const std::vector<std::string>& terms)
{
    // Each term in the name or the folder: the names that hold them all,
    // and the folder matches, which hold in their folder what the name lacks.
    std::string sql = "SELECT count(*) FROM files f CROSS JOIN folders d ON d.id = f.folder_id"
                      " WHERE 1";
    // Each term adds one parameter used for both tests; with no terms, the query counts every
    // file.
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const std::string p = "?" + std::to_string(i + 1);
        sql += " AND (f.name LIKE " + p + " ESCAPE '\\' OR d.path LIKE " + p + " ESCAPE '\\')";
    }
    Lease lease(*this);
    Statement query(lease.get(), sql);
    for (std::size_t i = 0; i < terms.size(); ++i)
        query.bind(static_cast<int>(i + 1), likePattern(terms[i]));
    return query.step() ? query.integer(0) : 0;
}

void Database::logSearch(const std::string& word)
{
    // Trimmed so a word with blanks around it is counted as the bare word; empty or over-long
    // words are not logged.
    const std::string trimmedWord = trimmed(word);
    if (trimmedWord.empty() || characters(trimmedWord) > maxWordLength)
        return;
    std::lock_guard<std::mutex> lock(logMutex_);
    // Counted in memory only; flushSearchLog writes the counts to the database.
    ++pendingSearches_[trimmedWord];
}

void Database::flushSearchLog()
{
    std::map<std::string, std::int64_t> pending;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        // Swapped out under logMutex_, so logSearch never waits on the database write.
        pending.swap(pendingSearches_);
    }
    if (pending.empty())
        return;
    Lease lease(*this);
    // The lease is taken before writeMutex_, the same order addReview and addReport use;
    // writeMutex_ makes this process's writes take turns rather than queue on SQLite's file lock.
    std::lock_guard<std::mutex> write(writeMutex_);
    try {
        exec(lease.get(), "BEGIN IMMEDIATE");
        try {
            Statement insert(lease.get(),
                             "INSERT INTO search_log VALUES(?1, date('now', 'localtime'), ?2)"
                             " ON CONFLICT(word, day) DO UPDATE SET count = count + ?2");
            for (const auto& [word, count] : pending) {
                // ?2 is both the new row's count and the amount added to an existing row for the
                // same word and day.
                insert.bind(1, word).bind(2, count);
                insert.step();
                insert.reset();
            }
            exec(lease.get(), "COMMIT");
        } catch (...) {
            sqlite3_exec(lease.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // Counted again, for the next round.
        std::lock_guard<std::mutex> lock(logMutex_);
        // Added back rather than swapped back, because logSearch may have counted new searches in
        // the meantime.
        for (const auto& [word, count] : pending)
            pendingSearches_[word] += count;
        throw;
    }
}

// The one writer of the search log: every few seconds, and a last time
// when the service stops.
void Database::writeSearchLog()
{
    std::unique_lock<std::mutex> lock(writerMutex_);
    for (;;) {
        // Wakes on a stop or after writeInterval. stopping_ is read while the lock is held, then
        // the lock is released for the flush so the destructor can set it.
        writerWake_.wait_for(lock, writeInterval, [this] { return stopping_; });
        const bool last = stopping_;
        lock.unlock();
        try {
            flushSearchLog();
        } catch (const std::exception&) {
            // Kept for the next round; the log is not worth stopping for.
        }
        // After a stop the loop has flushed one last time, so counts logged before the destructor
        // ran are written.
        if (last)
            return;
        lock.lock();
    }
}

std::vector<std::string> Database::popularWords(int limit)
{
    Lease lease(*this);
    // Words of older services may carry blanks or be too long; the same
    // word with and without blanks counts as one.
    Statement query(lease.get(),
                    "SELECT trim(word, ?1) AS w,"
                    " max(day >= date('now', 'localtime', '-6 days')) AS recent,"
                    " sum(CASE WHEN day >= date('now', 'localtime', '-6 days') THEN count END)"
                    " AS week, sum(count) AS total FROM search_log"
                    " WHERE length(trim(word, ?1)) BETWEEN 1 AND ?2 GROUP BY w"
                    " ORDER BY recent DESC, week DESC, total DESC, w LIMIT ?3");
    // ?1 is the blank set, used as trim()'s characters. recent is 1 when the word has a row in the
    // last seven days, today included; week sums only those rows. Words rank recent first, then by
    // week, total and name.
    query.bind(1, std::string(blanks));
    // SQLite's length() counts characters of text, matching the limit logSearch applies.
    query.bind(2, static_cast<std::int64_t>(maxWordLength));
    query.bind(3, static_cast<std::int64_t>(limit));
    std::vector<std::string> words;
    while (query.step())
        words.push_back(query.text(0));
    return words;
}

bool Database::addReview(std::int64_t fileId, int score, const std::string& scoreText)
{
    Lease lease(*this);
    std::lock_guard<std::mutex> write(writeMutex_);
    // The EXISTS guard inserts nothing for an unknown file id; sqlite3_changes on the same leased
    // connection then reports 0, giving false.
    Statement insert(lease.get(),
                     "INSERT INTO reviews(file_id, score, score_text)"
                     " SELECT ?1, ?2, ?3 WHERE EXISTS(SELECT 1 FROM files WHERE id = ?1)");
    insert.bind(1, fileId).bind(2, static_cast<std::int64_t>(score)).bind(3, scoreText);
    insert.step();
    return sqlite3_changes(lease.get()) > 0;
}

bool Database::addReport(std::int64_t fileId, const std::string& content)
{
    Lease lease(*this);
    std::lock_guard<std::mutex> write(writeMutex_);
    // Same guard as addReview: the call returns false when no such file exists.
    Statement insert(lease.get(), "INSERT INTO reports(file_id, content)"
                                  " SELECT ?1, ?2 WHERE EXISTS(SELECT 1 FROM files WHERE id = ?1)");
    insert.bind(1, fileId).bind(2, content);
    insert.step();
    return sqlite3_changes(lease.get()) > 0;
}

std::optional<FileDetails> Database::details(std::int64_t fileId)
{
    Lease lease(*this);
    FileDetails details;
    {
        Statement query(lease.get(), std::string(selectFiles) +
                                         " FROM files f JOIN folders d ON d.id = f.folder_id"
                                         " WHERE f.id = ?1");
        query.bind(1, fileId);
        // An unknown id ends the call before any review or report query runs.
        if (!query.step())
            return std::nullopt;
        details.file = readFile(query);
    }
    {
        // Aggregates always return one row; with no reviews, avg is NULL, which
        // sqlite3_column_double reads as 0.0.
        Statement query(lease.get(), "SELECT count(*), avg(score) FROM reviews WHERE file_id = ?1");
        query.bind(1, fileId);
        if (query.step()) {
            details.ratingCount = static_cast<int>(query.integer(0));
            details.averageScore = query.real(1);
        }
    }
    {
        // At most ten reviews, highest id first; the count above covers all of them.
        Statement query(lease.get(), "SELECT score, score_text, created FROM reviews"
                                     " WHERE file_id = ?1 ORDER BY id DESC LIMIT 10");
        query.bind(1, fileId);
        while (query.step())
            details.latestRatings.push_back(
                {static_cast<int>(query.integer(0)), query.text(1), query.text(2)});
    }
    {
        Statement query(lease.get(), "SELECT count(*) FROM reports WHERE file_id = ?1");
        query.bind(1, fileId);
        if (query.step())
            details.reportCount = static_cast<int>(query.integer(0));
    }
    {
        // At most five reports, highest id first, while reportCount above counts them all.
        Statement query(lease.get(), "SELECT content, created FROM reports WHERE file_id = ?1"
                                     " ORDER BY id DESC LIMIT 5");
        query.bind(1, fileId);
        while (query.step())
            details.latestReports.push_back({query.text(0), query.text(1)});
    }
    return details;
}

std::int64_t Database::recordCount()
{
    Lease lease(*this);
    // Counts the files table, the same count upgrade keeps when it rebuilds the catalogue.
    Statement query(lease.get(), "SELECT count(*) FROM files");
    return query.step() ? query.integer(0) : 0;
}
