/*
 * Exercises the skin manager window against a fake skin service. The window lists skins, downloads
 * preview pictures and skin files into the skins folder through temporary .tmp files, applies a
 * skin to the main window, stores the applied id in the settings file and deletes cached skins.
 * init builds a temporary folder with skins/ and res/loading.jpg, a service that lists Dark, Blue
 * and Green but serves files only for Dark and Green, and windows whose current skin is Blue.
 * Tests click rows and buttons, then wait on request counts and files appearing; pictures are
 * compared by their centre colour.
 */
#include "tests/support/file_bytes.h"
#include "tests/support/fake_skin_service.h"

#include "net/multipart_downloader.h"
#include "net/skin_catalogue.h"
#include "skin/jpeg_decoder.h"
#include "skin/skin_data.h"
#include "skin/skin_file.h"
#include "skin/skin_message_box.h"
#include "tests/support/test_application.h"
#include "tests/support/test_windows.h"
#include "ui/search_reply.h"
#include "ui/skin_download.h"
#include "ui/skin_id.h"
#include "ui/uMain.h"
#include "ui/uSkin.h"
#include "util/settings_file.h"
#include "tests/support/bounded_fifo.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray sampleSkin(const char* source)
{
    // Packs a sample skin source into the format the service hands out, so it can be compared byte
    // for byte with what lands in the skins folder.
    return PackSkinFile(ReadFileBytes(QStringLiteral(LUMO_SKIN_SOURCES "/%1.skin").arg(source)));
}

QByteArray samplePreview(const char* source)
{
    // Preview pictures are served and cached as the sample JPEG bytes unchanged.
    return ReadFileBytes(QStringLiteral(LUMO_SKIN_SOURCES "/%1.jpg").arg(source));
}

// The colour in the middle of what the picture area shows.
QColor pictureColour(QLabel* label)
{
    // A label without a pixmap yields an invalid colour, which near() never accepts.
    const QImage image = label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor jpegColour(const QByteArray& jpeg)
{
    // Decodes the bytes to fit 381 by 255 and scales them keeping the aspect ratio. The centre
    // pixel is then compared with pictureColour of the label.
    const QImage image = DecodeJpeg(jpeg, QSize(381, 255))
                             .scaled(381, 255, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor& a, const QColor& b)
{
    // Each channel may differ by less than 12, which allows for decoding and scaling differences;
    // an invalid colour on either side fails.
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) < 12 &&
           qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

} // namespace

// Per-test state is rebuilt in init; the helpers below drive the list the way a user would.
class TstSkinManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listPreselectsCurrentSkinWithCachedPreview();
    void zeroBytePreviewShowsLoadingPicture();
    void clickDownloadsPreview();
    void failedPreviewDownloadIsReported();
    void applyCachedSkinLoadsAtOnce();
    void applyDownloadsSkinEvenAfterClose();
    void failedSkinDownloadIsReported();
    void buttonsNeedASelectedRow();
    void keyboardSelectionActsAsClick_data();
    void keyboardSelectionActsAsClick();
    void temporaryFilePlace_data();
    void temporaryFilePlace();
    void secondApplyWhileDownloadingIsRefused();
    void fileErrorsNameFileAndReason_data();
    void fileErrorsNameFileAndReason();
    void newDownloadClosesAbandonedTempFile();
    void downloadLeavesNoTemporaryFile_data();
    void downloadLeavesNoTemporaryFile();
    void deleteAsksFirst();
    void downloadShowsProgressAndEnablesDelete();
    void unsafeIdsTouchNoFile_data();
    void unsafeIdsTouchNoFile();
    void safeIdRules_data();
    void safeIdRules();

private:
    // Ends in a slash, so file names can be appended directly.
    QString skins() const { return m_folder->path() + "/skins/"; }
    // Opens the manager (as the menu does, but without its modal loop) and
    // waits for the list.
    void open(int rows);
    // Requires exactly one row with this exact caption and clicks its centre. Row captions are the
    // id followed by a fixed suffix.
    void click(const QString& caption);
    // The reference loading picture, compared with what the window shows while a preview is
    // missing.
    QByteArray loading() const { return ReadFileBytes(LUMO_LOADING_JPG); }

    // Recreated for every test, so each skins folder starts empty.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Fake skin service whose list, files, status and pacing each test may change.
    std::unique_ptr<FakeSkinService> m_service;
    // Main and skin windows, built against the fake service's base URL.
    std::unique_ptr<TestWindows> m_w;
};

void TstSkinManager::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath("skins"));
    QVERIFY(QDir(m_folder->path()).mkpath("res"));
    // The window reads its loading picture from res/loading.jpg under the folder.
    // fileErrorsNameFileAndReason removes it to provoke a read error.
    QVERIFY(QFile::copy(LUMO_LOADING_JPG, m_folder->path() + "/res/loading.jpg"));

    m_service = std::make_unique<FakeSkinService>();
    QVERIFY(m_service->Listen());
    // Blue is listed but the service has no files for it, so tests that show Blue's preview cache
    // it first.
    m_service->listReply = "Dark,Blue,Green";
    m_service->files["downskin:Dark"] = sampleSkin("dark");
    m_service->files["downskin:Green"] = sampleSkin("green");
    m_service->files["downimg:Green"] = samplePreview("green");
    m_service->files["downimg:Dark"] = samplePreview("dark");

    m_w = std::make_unique<TestWindows>(m_folder->path() + "/", m_service->BaseUrl());
    // Set before the window is shown, so the list preselects Blue's row.
    m_w->main.skin_name = "Blue";
    TSkinMessageBox::resetTestHooks();
}

void TstSkinManager::cleanup()
{
    // The windows go before the service, so running transfers end while the server still exists.
    m_w.reset();
    m_service.reset();
    TSkinMessageBox::resetTestHooks();
}

void TstSkinManager::open(int rows)
{
    // Uses show() instead of the menu's modal run, then waits until the list holds the expected
    // number of rows.
    m_w->skin.show();
    QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SLBox->count(), rows, 5000);
}

void TstSkinManager::click(const QString& caption)
{
    const QList<QListWidgetItem*> items = m_w->skinUi.SLBox->findItems(caption, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    QListWidget* box = m_w->skinUi.SLBox;
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(items[0]).center());
}

void TstSkinManager::listPreselectsCurrentSkinWithCachedPreview()
{
    // Every id gets a cached skin file, all with the dark content, and a preview of its own
    // colour.
    for (const char* id : {"Dark", "Blue", "Green"})
        WriteFileBytes(skins() + id + ".skn", sampleSkin("dark"));
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    WriteFileBytes(skins() + "Blue.jpg", samplePreview("blue"));
    WriteFileBytes(skins() + "Green.jpg", samplePreview("green"));

    open(3);
    QCOMPARE(m_w->skinUi.SLBox->item(0)->text(), QStringLiteral("Dark皮肤"));
    QCOMPARE(m_w->skinUi.SLBox->item(1)->text(), QStringLiteral("Blue皮肤"));
    QCOMPARE(m_w->skinUi.SLBox->item(2)->text(), QStringLiteral("Green皮肤"));
    // Preselection follows main.skin_name. It leaves delete disabled even though Blue.skn is
    // cached, while a click below enables it.
    QCOMPARE(m_w->skinUi.SLBox->currentRow(), 1);
    QCOMPARE(m_w->skin.SelectedSkinId(), QByteArray("Blue"));
    QCOMPARE(m_w->skin.ListReply(), QByteArray("Dark,Blue,Green"));
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg), jpegColour(samplePreview("blue"))));
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());

    // Only the list request went out, in the service envelope.
    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(m_service->requests[0].method, QByteArray("POST"));
    QCOMPARE(m_service->requests[0].target, QByteArray("/plugins/getskin.php"));
    QCOMPARE(m_service->requests[0].body, QByteArray("action=list"));

    // A cached skin's row enables delete.
    click(QStringLiteral("Dark皮肤"));
    QVERIFY(m_w->skinUi.SKBtnDel->isEnabled());
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg), jpegColour(samplePreview("dark"))));

    // A failed list request keeps the rows.
    m_service->listStatus = 500;
    m_w->skin.hide();
    m_w->skin.show();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->requests.size(), 2, 5000);
    // The reply is in once the window has let go of its buffers.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_w->skinUi.HttpCli1->State() == httpReady && !m_w->skinUi.HttpCli1->RcvdStream(), 5000);
    // The failed reply leaves both the old rows and the stored list reply in place.
    QCOMPARE(m_w->skinUi.SLBox->count(), 3);
    QCOMPARE(m_w->skin.ListReply(), QByteArray("Dark,Blue,Green"));
}

void TstSkinManager::zeroBytePreviewShowsLoadingPicture()
{
    // An empty cached preview shows the loading picture and is not downloaded again.
    WriteFileBytes(skins() + "Blue.jpg", QByteArray());
    open(3);
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg), jpegColour(loading())));
    // No transfer was started that could still ask for it.
    QVERIFY(!m_w->skinUi.HttpImg->FileStream());
    QCOMPARE(m_service->DownloadRequestCount(), 0);
}

void TstSkinManager::clickDownloadsPreview()
{
    WriteFileBytes(skins() + "Blue.jpg", samplePreview("blue"));
    open(3);
    // Holding keeps the service from answering, so the preview download stays open while the test
    // clicks again.
    m_service->SetHolding(true);
    click(QStringLiteral("Green皮肤"));
    QCOMPARE(m_w->skin.SelectedSkinId(), QByteArray("Green"));
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg), jpegColour(loading())));
    // A second click while the preview is on its way does not restart it.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->DownloadRequestCount(), 1, 5000);
    // The running transfer's file stream, compared after the second click.
    const QIODevice* const running = m_w->skinUi.HttpImg->FileStream();
    QVERIFY(running);
    click(QStringLiteral("Green皮肤"));
    // The transfer goes on with its own file; no new one was started.
    QCOMPARE(m_w->skinUi.HttpImg->FileStream(), running);
    QCOMPARE(m_service->DownloadRequestCount(), 1);
    m_service->SetHolding(false);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(skins() + "Green.jpg"), 5000);
    QCOMPARE(ReadFileBytes(skins() + "Green.jpg"), samplePreview("green"));
    // The picture is written under the .tmp name and then moved to its final name, so no .tmp
    // remains.
    QVERIFY(!QFile::exists(skins() + "Green.jpg.tmp"));
    QTRY_VERIFY_WITH_TIMEOUT(
        near(pictureColour(m_w->skinUi.PVImg), jpegColour(samplePreview("green"))), 5000);
    // Previews are fetched with the action and the id in the query string.
    QCOMPARE(m_service->requests.last().target,
             QByteArray("/plugins/getskin.php?action=downimg&skin_id=Green"));
    QVERIFY(m_w->skinUi.SFStatus->text().isEmpty());
}

void TstSkinManager::failedPreviewDownloadIsReported()
{
    // Gone is listed but not served, so its preview download fails.
    m_service->listReply = "Gone,Blue";
    open(2);
    click(QStringLiteral("Gone皮肤"));
    QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SFStatus->text(),
                              QStringLiteral("预览图文件【Gone】不存在"), 5000);
    // The picture area keeps showing the loading picture.
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg), jpegColour(loading())));
    // Nothing is left behind, under the temporary name or the final one.
    QVERIFY(!QFile::exists(skins() + "Gone.jpg.tmp"));
    QVERIFY(!QFile::exists(skins() + "Gone.jpg"));
}

void TstSkinManager::applyCachedSkinLoadsAtOnce()
{
    WriteFileBytes(skins() + "Dark.skn", sampleSkin("dark"));
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    WriteFileBytes(skins() + "Blue.jpg", samplePreview("blue"));
    open(3);
    click(QStringLiteral("Dark皮肤"));
    // Dark.skn is cached, so applying loads it at once. No download is made, and Dark is written
    // to the settings file.
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QCOMPARE(m_w->main.SkinData1->SkinName(), QStringLiteral("Dark"));
    QCOMPARE(m_service->DownloadRequestCount(), 0);
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>("Dark"));

    // A cached file that holds no skin: the look stays and the error is shown.
    WriteFileBytes(skins() + "Green.skn", "not a skin");
    // Ok dismisses the error box that the failed load shows.
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    click(QStringLiteral("Green皮肤"));
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QCOMPARE(m_w->main.SkinData1->SkinName(), QStringLiteral("Dark"));
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Lumo网盘搜索"));
    // The settings file is not written when the apply fails.
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>("Dark"));
}

void TstSkinManager::applyDownloadsSkinEvenAfterClose()
{
    open(3);
    click(QStringLiteral("Green皮肤"));
    // Waits for Green's preview, so that only skin requests are counted from here on.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(skins() + "Green.jpg"), 5000);
    const int before = m_service->requests.size();
    // A double click applies too.
    QListWidget* box = m_w->skinUi.SLBox;
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {},
                       box->visualItemRect(box->item(2)).center());
    // The download has only started: the choice is remembered once it loads.
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>());
    // The main window keeps its previous look, named Charm, until the file has arrived.
    QCOMPARE(m_w->main.SkinData1->SkinName(), QStringLiteral("Charm"));
    // Closing the manager does not stop the download; the skin is still applied and saved when it
    // finishes.
    m_w->skin.close();

    QTRY_COMPARE_WITH_TIMEOUT(m_w->main.SkinData1->SkinName(), QStringLiteral("Green"), 5000);
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>("Green"));
    QCOMPARE(ReadFileBytes(skins() + "Green.skn"), sampleSkin("green"));
    QVERIFY(!QFile::exists(skins() + "Green.skn.tmp"));
    // Only requests sent after the preview are taken.
    const QList<FakeSkinService::Request> sent = m_service->requests.mid(before);
    // The probe and the two ranges.
    QCOMPARE(sent.size(), 3);
    for (const FakeSkinService::Request& request : sent)
        QCOMPARE(request.target, QByteArray("/plugins/getskin.php?action=downskin&skin_id=Green"));
}

void TstSkinManager::failedSkinDownloadIsReported()
{
    WriteFileBytes(skins() + "Dark.skn", sampleSkin("dark"));
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    m_service->listReply = "Gone,Dark";
    open(2);
    click(QStringLiteral("Dark皮肤"));
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    // Dark is applied and saved first, so the failure below can be shown to keep it.
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>("Dark"));

    click(QStringLiteral("Gone皮肤"));
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SFStatus->text(),
                              QStringLiteral("皮肤文件【Gone】不存在"), 5000);
    QCOMPARE(m_w->main.SkinData1->SkinName(), QStringLiteral("Dark"));
    // A failed skin download leaves neither the .tmp file nor the final one.
    QVERIFY(!QFile::exists(skins() + "Gone.skn"));
    QVERIFY(!QFile::exists(skins() + "Gone.skn.tmp"));
    // The next start still finds the last skin that worked.
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>("Dark"));
}

void TstSkinManager::buttonsNeedASelectedRow()
{
    // Before the window has been opened nothing is selected, so both buttons are off.
    QVERIFY(!m_w->skinUi.SKBtnApply->isEnabled());
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());
    // The current skin is not listed: nothing is selected.
    m_w->main.skin_name = "Missing";
    // The trailing comma gives a third row with an empty id, hence three rows.
    m_service->listReply = "Dark,Blue,";
    open(3);
    QCOMPARE(m_w->skinUi.SkinGroupBox1->width(), 150);
    QVERIFY(m_w->skinUi.SLBox->selectedItems().isEmpty());
    QVERIFY(!m_w->skinUi.SKBtnApply->isEnabled());
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());

    // A ctrl-click takes the selection away again.
    click(QStringLiteral("Dark皮肤"));
    QVERIFY(m_w->skinUi.SKBtnApply->isEnabled());
    QListWidget* box = m_w->skinUi.SLBox;
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      box->visualItemRect(box->item(0)).center());
    QVERIFY(box->selectedItems().isEmpty());
    QVERIFY(!m_w->skinUi.SKBtnApply->isEnabled());
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());

    // The row of an empty id is a row like any other: its download asks
    // for the empty id, and a failure is not remembered.
    click(QStringLiteral("皮肤"));
    // The empty id's caption is the suffix alone.
    QVERIFY(m_w->skin.SelectedSkinId().isEmpty());
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->skinUi.SFStatus->text(), QStringLiteral("皮肤文件【】不存在"),
                              5000);
    // The download request carries skin_id with nothing after it.
    QCOMPARE(m_service->requests.last().target,
             QByteArray("/plugins/getskin.php?action=downskin&skin_id="));
    // No skin was ever applied in this test, so no id has been saved.
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>());
}

void TstSkinManager::keyboardSelectionActsAsClick_data()
{
    // A row clicked first, keys that move the selection, then an action on
    // the row now selected.
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("selected");
    QTest::newRow("down, Enter") << "Dark皮肤" << QList<int>{Qt::Key_Down} << "enter"
                                 << QByteArray("Blue");
    QTest::newRow("down twice, Enter")
        << "Dark皮肤" << QList<int>{Qt::Key_Down, Qt::Key_Down} << "enter" << QByteArray("Green");
    QTest::newRow("up, apply button")
        << "Green皮肤" << QList<int>{Qt::Key_Up} << "apply" << QByteArray("Blue");
    // End and Home jump to the last and first rows of Dark, Blue and Green.
    QTest::newRow("end, delete button")
        << "Dark皮肤" << QList<int>{Qt::Key_End} << "delete" << QByteArray("Green");
    QTest::newRow("home, delete button")
        << "Green皮肤" << QList<int>{Qt::Key_Home} << "delete" << QByteArray("Dark");
}

void TstSkinManager::keyboardSelectionActsAsClick()
{
    QFETCH(QString, clicked);
    QFETCH(QList<int>, keys);
    QFETCH(QString, action);
    QFETCH(QByteArray, selected);
    // Each skin is cached with its own content and preview, so every action here works without a
    // download.
    const QList<QByteArray> ids = {"Dark", "Blue", "Green"};
    for (const QByteArray& id : ids) {
        WriteFileBytes(skins() + id + ".skn", sampleSkin(id.toLower().constData()));
        WriteFileBytes(skins() + id + ".jpg", samplePreview(id.toLower().constData()));
    }
    // Charm is not listed, so only the click selects a row.
    m_w->main.skin_name = "Charm";
    open(3);
    click(clicked);
    for (int key : keys)
        QTest::keyClick(m_w->skinUi.SLBox, Qt::Key(key));

    // What is selected is what the window shows and acts on.
    QCOMPARE(m_w->skinUi.SLBox->selectedItems().value(0)->text(),
             QString::fromLatin1(selected) + QStringLiteral("皮肤"));
    QCOMPARE(m_w->skin.SelectedSkinId(), selected);
    QVERIFY(near(pictureColour(m_w->skinUi.PVImg),
                 jpegColour(samplePreview(selected.toLower().constData()))));
    QVERIFY(m_w->skinUi.SKBtnApply->isEnabled());
    QVERIFY(m_w->skinUi.SKBtnDel->isEnabled());

    if (action == "delete") {
        // Answers Ok to the confirmation question; only the selected skin's file is removed.
        TSkinMessageBox::setNextAnswer(TSkinMessageBox::Answer::Ok);
        QTest::mouseClick(m_w->skinUi.SKBtnDel, Qt::LeftButton);
        for (const QByteArray& id : ids)
            QCOMPARE(QFile::exists(skins() + id + ".skn"), id != selected);
        return;
    }
    // Enter in the list applies as the apply button does. Either way the cached file is loaded and
    // its id saved, with no download.
    if (action == "enter")
        QTest::keyClick(m_w->skinUi.SLBox, Qt::Key_Return);
    else
        QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QCOMPARE(m_w->main.SkinData1->SkinName(), QString::fromLatin1(selected));
    QCOMPARE(read_saved_skin_id(m_folder->path() + "/"), std::optional<QByteArray>(selected));
    QCOMPARE(m_service->DownloadRequestCount(), 0);
}

void TstSkinManager::temporaryFilePlace_data()
{
    // What is found at the place of a download's temporary file: a link is
    // replaced, never written through; a FIFO is replaced; a folder is
    // refused with a message naming the file.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("place");
    // Eight rows: both temporary names, each with the four kinds of entry.
    for (const char* suffix : {".skn", ".jpg"}) {
        for (const char* place : {"link", "dangling", "fifo", "folder"})
            QTest::addRow("%s.tmp: %s", suffix, place) << suffix << place;
    }
}

void TstSkinManager::temporaryFilePlace()
{
    QFETCH(QString, suffix);
    QFETCH(QString, place);
    const bool skin = suffix == ".skn";
    // The other file of the skin is cached, so that only one download runs.
    WriteFileBytes(skins() + (skin ? "Dark.jpg" : "Dark.skn"),
                   skin ? samplePreview("dark") : sampleSkin("dark"));
    // The temporary path the download will use. target lies outside skins/, so a write through a
    // link would show there.
    const QString tmp = skins() + "Dark" + suffix + ".tmp";
    const QString target = m_folder->path() + "/precious";
    std::unique_ptr<BoundedFifo> fifo;
    if (place == "link") {
        WriteFileBytes(target, "precious");
        // A link at the temporary path pointing to a file with known content.
        QVERIFY(QFile::link(target, tmp));
    } else if (place == "dangling") {
        // A link to a target that does not exist; writing through it would create the target.
        QVERIFY(QFile::link(target, tmp));
    } else if (place == "fifo") {
        // BoundedFifo creates a FIFO at the temporary path.
        fifo = std::make_unique<BoundedFifo>(tmp);
        QVERIFY(fifo->Made());
    } else {
        // A non-empty folder at the temporary path, which stays in place while the download is
        // refused.
        QVERIFY(QDir().mkpath(tmp + "/inside"));
    }

    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    // Charm is not listed, so Dark is selected only by the click.
    m_w->main.skin_name = "Charm";
    open(3);
    click(QStringLiteral("Dark皮肤"));
    // A skin file downloads only when applied, while Dark's uncached preview downloads on the
    // click alone.
    if (skin)
        QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    const QString finalPath = skins() + "Dark" + suffix;
    if (place == "folder") {
        const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        // The file, then the system's reason.
        const QString file = QStringLiteral("无法创建文件“%1”：").arg(tmp);
        QVERIFY2(shown[0].text.startsWith(file), qPrintable(shown[0].text));
        QVERIFY(shown[0].text.size() > file.size());
        QVERIFY(QFileInfo(tmp + "/inside").isDir());
        // The refusal comes before any request is sent, and no final file appears.
        QCOMPARE(m_service->DownloadRequestCount(), 0);
        QVERIFY(!QFile::exists(finalPath));
        return;
    }
    // The final file is a regular file with the served bytes, not a link, and nothing remains at
    // the temporary path.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(finalPath).isFile(), 5000);
    QVERIFY(!QFileInfo(finalPath).isSymLink());
    QCOMPARE(ReadFileBytes(finalPath), skin ? sampleSkin("dark") : samplePreview("dark"));
    QVERIFY(!QFileInfo::exists(tmp) && !QFileInfo(tmp).isSymLink());
    // The linked file keeps its content, and the dangling link's target is never created.
    if (place == "link")
        QCOMPARE(ReadFileBytes(target), QByteArray("precious"));
    else
        QVERIFY(!QFileInfo::exists(target));
    if (fifo)
        QVERIFY(!fifo->Released());
    // Replacing any of these entries shows no message.
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
}

void TstSkinManager::secondApplyWhileDownloadingIsRefused()
{
    // Both previews the test touches are cached, so only the skin download talks to the service.
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    WriteFileBytes(skins() + "Blue.jpg", samplePreview("blue"));
    open(3);
    click(QStringLiteral("Dark皮肤"));
    // Holding keeps the first download open while apply is clicked again.
    m_service->SetHolding(true);
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->DownloadRequestCount(), 1, 5000);
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Lumo网盘搜索"));
    // The refusal names the .tmp file that the first download is still writing.
    QCOMPARE(shown[0].text,
             QStringLiteral("无法创建文件“%1Dark.skn.tmp”：该文件正被另一下载占用。").arg(skins()));

    // The first download goes on and applies the skin.
    m_service->SetHolding(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->main.SkinData1->SkinName(), QStringLiteral("Dark"), 5000);
    QCOMPARE(ReadFileBytes(skins() + "Dark.skn"), sampleSkin("dark"));
    // Three requests, the probe and two ranges, all from the first apply; the refused apply sent
    // nothing.
    QCOMPARE(m_service->DownloadRequestCount(), 3);
}

// Ways fileErrorsNameFileAndReason makes a needed file unusable.
enum class FileFault
{
    PictureUnreadable,
    SkinNotAFile,
    SkinUndeletable
};
// Lets the enum serve as the type of a QTest data column.
Q_DECLARE_METATYPE(FileFault)

void TstSkinManager::fileErrorsNameFileAndReason_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::newRow("loading picture missing") << FileFault::PictureUnreadable;
    QTest::newRow("a folder in the skin file's place") << FileFault::SkinNotAFile;
    QTest::newRow("skin file that cannot be deleted") << FileFault::SkinUndeletable;
}

// A file a user action cannot read, use or delete reaches the box with its
// path and why.
void TstSkinManager::fileErrorsNameFileAndReason()
{
    QFETCH(FileFault, fault);
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    const QString skin = skins() + "Dark.skn";
    const QString picture = m_folder->path() + "/res/loading.jpg";
    QString expected;
    switch (fault) {
    // Removing the loading picture and then trying to open it yields the system's own error
    // string, which the message must contain after the path.
    case FileFault::PictureUnreadable: {
        QVERIFY(QFile::remove(picture));
        QFile probe(picture);
        QVERIFY(!probe.open(QIODevice::ReadOnly));
        expected = QStringLiteral("无法读取图片“%1”：%2").arg(picture, probe.errorString());
        break;
    }
    case FileFault::SkinNotAFile:
        // A folder where Dark.skn should be; applying then reports that the place holds no regular
        // file.
        QVERIFY(QDir().mkpath(skin));
        expected = QStringLiteral("无法读取皮肤文件“%1”：该位置上不是普通文件").arg(skin);
        break;
    case FileFault::SkinUndeletable: {
        // A folder with an entry inside fails QFile::remove, whose error string supplies the
        // expected reason.
        QVERIFY(QDir().mkpath(skin + "/inside"));
        QFile probe(skin);
        QVERIFY(!probe.remove());
        expected = QStringLiteral("无法删除文件“%1”：%2").arg(skin, probe.errorString());
        break;
    }
    }
    open(3);
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    click(QStringLiteral("Dark皮肤"));
    if (fault == FileFault::SkinNotAFile)
        QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    if (fault == FileFault::SkinUndeletable)
        QTest::mouseClick(m_w->skinUi.SKBtnDel, Qt::LeftButton);
    // Other messages may come first, so only the last one is checked, together with its owner, the
    // skin window.
    const QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().caption, QStringLiteral("Lumo网盘搜索"));
    QCOMPARE(shown.last().text, expected);
    QCOMPARE(shown.last().owner.data(), &m_w->skin);
}

void TstSkinManager::newDownloadClosesAbandonedTempFile()
{
    WriteFileBytes(skins() + "Blue.jpg", samplePreview("blue"));
    open(3);
    m_service->SetHolding(true);
    click(QStringLiteral("Dark皮肤"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->DownloadRequestCount(), 1, 5000);
    // FileInUse tells whether a running transfer writes the given path.
    QVERIFY(m_w->skin.FileInUse(skins() + "Dark.jpg.tmp"));
    // Another row abandons the running preview: its file is let go.
    click(QStringLiteral("Green皮肤"));
    QVERIFY(!m_w->skin.FileInUse(skins() + "Dark.jpg.tmp"));
    QVERIFY(m_w->skin.FileInUse(skins() + "Green.jpg.tmp"));
    // A path that no transfer writes reads false.
    QVERIFY(!m_w->skin.FileInUse(skins() + "Missing.jpg.tmp"));
    m_service->SetHolding(false);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(skins() + "Green.jpg"), 5000);
    // The abandoned Dark preview never reaches its final name.
    QVERIFY(!QFile::exists(skins() + "Dark.jpg"));
    // Once placed, the final file is no longer reported as in use.
    QVERIFY(!m_w->skin.FileInUse(skins() + "Green.jpg"));
}

void TstSkinManager::downloadLeavesNoTemporaryFile_data()
{
    QTest::addColumn<bool>("abandoned");
    QTest::newRow("abandoned by the next transfer") << true;
    QTest::newRow("destroyed while running") << false;
}

// A transfer that is let go, by the next one or by the end of the program,
// takes its temporary file with it and reports nothing.
void TstSkinManager::downloadLeavesNoTemporaryFile()
{
    QFETCH(bool, abandoned);
    // A TSkinDownload used directly, without the window.
    auto download = std::make_unique<TSkinDownload>("Test", kMaxSkinDescription, nullptr);
    int reports = 0;
    // Counts every completion report; only a transfer that finishes may report.
    download->OnRequestDone = [&](TMultipartHttpDownloader*, int, const QByteArray&) { ++reports; };
    m_service->SetHolding(true);
    download->Start("Dark", SkinDownloadUrl(m_service->BaseUrl(), "Dark"), skins() + "Dark.skn");
    QTRY_COMPARE_WITH_TIMEOUT(m_service->DownloadRequestCount(), 1, 5000);
    QVERIFY(download->Running());
    // While running, the download writes the id's .tmp file, which already exists as a regular
    // file.
    QVERIFY(download->Writes(skins() + "Dark.skn.tmp"));
    QVERIFY(QFileInfo(skins() + "Dark.skn.tmp").isFile());
    if (!abandoned) {
        download.reset();
        QVERIFY(!QFileInfo::exists(skins() + "Dark.skn.tmp"));
        QCOMPARE(reports, 0);
        return;
    }
    // Starting Green drops Dark at once: its .tmp file is gone before the service answers.
    download->Start("Green", SkinDownloadUrl(m_service->BaseUrl(), "Green"), skins() + "Green.skn");
    QVERIFY(!QFileInfo::exists(skins() + "Dark.skn.tmp"));
    QVERIFY(!download->Writes(skins() + "Dark.skn.tmp"));
    QVERIFY(download->Writes(skins() + "Green.skn.tmp"));
    m_service->SetHolding(false);
    // One report, for Green; the abandoned Dark download never reports.
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 5000);
    QVERIFY(download->Placed());
    QCOMPARE(download->Id(), QByteArray("Green"));
    QVERIFY(!download->Running());
    QCOMPARE(ReadFileBytes(skins() + "Green.skn"), sampleSkin("green"));
    QVERIFY(!QFileInfo::exists(skins() + "Green.skn.tmp"));
    QVERIFY(!QFileInfo::exists(skins() + "Dark.skn"));
}

void TstSkinManager::deleteAsksFirst()
{
    WriteFileBytes(skins() + "Dark.skn", sampleSkin("dark"));
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    open(3);
    click(QStringLiteral("Dark皮肤"));
    QVERIFY(m_w->skinUi.SKBtnDel->isEnabled());

    // The question names the skin, and belongs to this window.
    TSkinMessageBox::setNextAnswer(TSkinMessageBox::Answer::Cancel);
    // Cancel leaves both the file and the delete button as they were.
    QTest::mouseClick(m_w->skinUi.SKBtnDel, Qt::LeftButton);
    QList<TShownMessage> shown = TSkinMessageBox::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("提示信息"));
    QCOMPARE(shown[0].text, QStringLiteral("确认删除皮肤“Dark”？"));
    QCOMPARE(shown[0].buttons, QStringList({QStringLiteral("确定"), QStringLiteral("取消")}));
    QCOMPARE(shown[0].owner.data(), &m_w->skin);
    QVERIFY(QFile::exists(skins() + "Dark.skn"));
    QVERIFY(m_w->skinUi.SKBtnDel->isEnabled());

    // Done, it says so, and the row has nothing left to delete; the
    // preview stays.
    TSkinMessageBox::setNextAnswer(TSkinMessageBox::Answer::Ok);
    QTest::mouseClick(m_w->skinUi.SKBtnDel, Qt::LeftButton);
    QVERIFY(!QFile::exists(skins() + "Dark.skn"));
    QVERIFY(QFile::exists(skins() + "Dark.jpg"));
    // Success is reported in the status line; the only box shown was the question.
    QCOMPARE(m_w->skinUi.SFStatus->text(), QStringLiteral("已删除皮肤“Dark”"));
    // With the file gone, delete turns off while apply stays on, since applying an uncached skin
    // downloads it.
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());
    QVERIFY(m_w->skinUi.SKBtnApply->isEnabled());
    QCOMPARE(TSkinMessageBox::takeShownMessages().size(), 1);
    // The row, clicked again, still has nothing to delete.
    click(QStringLiteral("Blue皮肤"));
    // Selecting the row again does not bring delete back.
    click(QStringLiteral("Dark皮肤"));
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());
}

void TstSkinManager::downloadShowsProgressAndEnablesDelete()
{
    WriteFileBytes(skins() + "Dark.jpg", samplePreview("dark"));
    // Trickle mode makes the service send part of each range and wait, so the progress can be read
    // midway.
    m_service->SetTrickle(true);
    open(3);
    click(QStringLiteral("Dark皮肤"));
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    // Half of each part has come: the panel tells how far, with sizes.
    const QString total = FileSizeText(sampleSkin("dark").size());
    // Waits until the status line carries a percentage. total is FileSizeText of the packed skin's
    // size, which the progress text must end with.
    QTRY_VERIFY_WITH_TIMEOUT(m_w->skinUi.SFStatus->text().contains(QStringLiteral("%")), 5000);
    const QString progress = m_w->skinUi.SFStatus->text();
    QVERIFY2(progress.startsWith(QStringLiteral("正在下载皮肤“Dark”：")), qPrintable(progress));
    QVERIFY2(progress.contains(QStringLiteral(" / %1）").arg(total)), qPrintable(progress));
    QVERIFY(!progress.contains(QStringLiteral("100%")));
    // Delete stays off until the skin has been placed.
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());

    m_service->SetTrickle(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_w->main.SkinData1->SkinName(), QStringLiteral("Dark"), 5000);
    QCOMPARE(m_w->skinUi.SFStatus->text(), QStringLiteral("已下载并使用皮肤“Dark”"));
    // The skin is here now: its row can delete it.
    QVERIFY(m_w->skinUi.SKBtnDel->isEnabled());

    // A preview on its way shows its progress too, and the text goes when
    // the picture has come.
    m_service->SetTrickle(true);
    // Green's preview is not cached, so the click starts a trickled download.
    click(QStringLiteral("Green皮肤"));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_w->skinUi.SFStatus->text().startsWith(QStringLiteral("正在下载预览图“Green”：")), 5000);
    m_service->SetTrickle(false);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(skins() + "Green.jpg"), 5000);
    // The progress text is cleared once the picture has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_w->skinUi.SFStatus->text().isEmpty(), 5000);
}

void TstSkinManager::unsafeIdsTouchNoFile_data()
{
    // Ids with path parts, a drive prefix or a device name.
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("parent") << QByteArray("..");
    QTest::newRow("parent path") << QByteArray("../evil");
    QTest::newRow("slash") << QByteArray("a/b");
    QTest::newRow("backslash") << QByteArray("..\\evil");
    QTest::newRow("drive") << QByteArray("C:evil");
    QTest::newRow("device") << QByteArray("NUL");
}

void TstSkinManager::unsafeIdsTouchNoFile()
{
    QFETCH(QByteArray, id);
    // A file the id would reach, so that a read or delete would show.
    WriteFileBytes(m_folder->path() + "/evil.skn", sampleSkin("dark"));
    // The id is both listed and made the current skin, so the window meets it when preselecting as
    // well as on the click.
    m_service->listReply = "Blue," + id;
    m_w->main.skin_name = QString::fromLatin1(id);
    open(2);
    // Snapshot of the folder and of the files in skins/, compared at the end to show nothing was
    // created or removed.
    const QStringList before =
        QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) +
        QDir(skins()).entryList(QDir::Files);
    TSkinMessageBox::setAutoAnswer(TSkinMessageBox::Answer::Ok);
    click(QString::fromLatin1(id) + QStringLiteral("皮肤"));
    QCOMPARE(m_w->skin.SelectedSkinId(), id);
    // Delete is off for this row.
    QVERIFY(!m_w->skinUi.SKBtnDel->isEnabled());
    // Apply and delete are clicked anyway; the check below shows that no transfer was started.
    QTest::mouseClick(m_w->skinUi.SKBtnApply, Qt::LeftButton);
    QTest::mouseClick(m_w->skinUi.SKBtnDel, Qt::LeftButton);
    // Refused before any transfer began.
    QVERIFY(!m_w->skinUi.HttpDownFile->FileStream() && !m_w->skinUi.HttpImg->FileStream());

    // The refusal goes to the status line, naming the id, instead of a message box.
    QVERIFY2(m_w->skinUi.SFStatus->text().contains(QString::fromLatin1(id)),
             qPrintable(m_w->skinUi.SFStatus->text()));
    QCOMPARE(m_service->DownloadRequestCount(), 0);
    QVERIFY(TSkinMessageBox::takeShownMessages().isEmpty());
    const QStringList after =
        QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) +
        QDir(skins()).entryList(QDir::Files);
    QCOMPARE(after, before);
    // The main window's look stays Charm.
    QCOMPARE(m_w->main.SkinData1->SkinName(), QStringLiteral("Charm"));
}

void TstSkinManager::safeIdRules_data()
{
    // Accepted: letters, digits, underscore, dash, high bytes, a single dot inside the id, and the
    // empty id. Refused: two dots in a row, control bytes including 0x7f, a colon, device names in
    // any letter case with or without an extension, and wildcards. COM3 refused beside COMX
    // accepted shows that only COM or LPT followed by a digit counts as a port.
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("Dark") << true;
    QTest::newRow("dashes") << QByteArray("my_skin-2") << true;
    QTest::newRow("gbk") << QByteArray("\xc0\xb6\xc9\xab") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("dot inside") << QByteArray("v1.5") << true;
    QTest::newRow("dot dot") << QByteArray("a..b") << false;
    QTest::newRow("control") << QByteArray("a\x01"
                                           "b")
                             << false;
    QTest::newRow("delete char") << QByteArray("a\x7f") << false;
    QTest::newRow("colon") << QByteArray("c:") << false;
    QTest::newRow("device lower") << QByteArray("con") << false;
    QTest::newRow("device ext") << QByteArray("aux.skin") << false;
    QTest::newRow("com port") << QByteArray("COM3") << false;
    QTest::newRow("lpt port") << QByteArray("lpt1") << false;
    QTest::newRow("comx is a name") << QByteArray("COMX") << true;
    QTest::newRow("wildcard") << QByteArray("a*") << false;
}

void TstSkinManager::safeIdRules()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, safe);
    // IsSafeSkinId is checked on the raw bytes of the id.
    QCOMPARE(IsSafeSkinId(id), safe);
}

int main(int argc, char** argv)
{
    // TestApplication is declared first, so it exists before any widget and is destroyed last.
    TestApplication app(argc, argv);
    TstSkinManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skinmanager.moc"
