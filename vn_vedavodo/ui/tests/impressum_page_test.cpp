// The imprint page with the operator's details from the installer's imprint.json, the shipped
// sample while there is no such file, and what the page says about a file that lacks details.
#include "ui_test_support.h"

#include "ui/pages/impressum_widget.h"
#include "vn_storage_repository/stored_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

using namespace vn_vedavodo;

namespace {

// Collects the warnings of the "Imprint" category while it lives.
class ImprintWarnings {
public:
    // The list is static and outlives each collector, so it is emptied here. Otherwise the
    // messages of an earlier test or table case would count towards this one.
    ImprintWarnings() {
        collected().clear();
        // Qt takes a plain function pointer here, so the lambda can't capture anything. That is
        // why the messages go into a static list instead of a member. While the handler is
        // installed, messages that don't match are dropped, as nothing passes them on to the
        // previous handler.
        _previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("Imprint"))
                    collected() << message;
            });
    }
    ~ImprintWarnings() { qInstallMessageHandler(_previous); }
    // A copy would put the previous handler back when it is destroyed, while the original still
    // expects to be collecting.
    ImprintWarnings(const ImprintWarnings&) = delete;
    ImprintWarnings& operator=(const ImprintWarnings&) = delete;

    [[nodiscard]] static QStringList& collected() {
        static QStringList messages;
        return messages;
    }

private:
    QtMessageHandler _previous;
};

class ImpressumPageTest : public vn::test::AppWindowTest {
protected:
    // Removes the installed file as well, so that a later test doesn't find this test's imprint.
    void TearDown() override {
        AppWindowTest::TearDown();
        QFile::remove(installedImprintPath());
    }

    // Puts `content` where an installer puts the operator's imprint, or removes the file.
    static void install(const std::optional<QByteArray>& content) {
        // Removing the file first gives the "no file" state for nullopt. That differs from an
        // empty QByteArray, which would leave an existing but empty file.
        const QString path = installedImprintPath();
        QFile::remove(path);
        if (!content)
            return;
        // A failed ASSERT returns from install() only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when the function returns, which flushes the content to disk before a
        // caller opens the page.
        file.write(*content);
    }

    // Install the file and create the ImprintWarnings before calling this, so that warnings raised
    // while the window and the page come up are collected. If the current page isn't the imprint,
    // the list is empty.
    [[nodiscard]] QStringList shownLines() {
        openWindow();
        app->openRoute(AppRoute::impressum);
        auto* imprint = qobject_cast<ImpressumWidget*>(page());
        return imprint ? imprint->lines() : QStringList();
    }
};

// Holds all ten keys with usable values, so neither a notice nor a warning is expected. A table
// case below derives its file from this text by replacing `["Greta Lind"]`, so keep that spelling
// in step with it.
const QByteArray operatorImprint = R"({
  "company": "Kassenhaus Nord AG",
  "street": "Hafenweg 7",
  "city": "20457 Hamburg",
  "representatives": ["Greta Lind"],
  "phone": "+49 40 123456",
  "fax": "+49 40 123457",
  "email": "kontakt@kassenhaus.example",
  "court": "Amtsgericht Hamburg",
  "registerNumber": "HRB 424242",
  "vatId": "DE123456789"
})";

TEST_F(ImpressumPageTest, showsTheInstallersDetailsUnderTheHeadingsWithoutAWarning) {
    install(operatorImprint);
    const ImprintWarnings warnings;
    // Compares the whole list, so an extra line, a missing heading or a changed order fails as
    // well.
    EXPECT_EQ(
        shownLines(),
        QStringList({QStringLiteral("Kassenhaus Nord AG"), QStringLiteral("Hafenweg 7"),
                     QStringLiteral("20457 Hamburg"), QStringLiteral("Represented By:"),
                     QStringLiteral("Greta Lind"), QStringLiteral("Contact:"),
                     QStringLiteral("Phone: +49 40 123456"), QStringLiteral("Fax: +49 40 123457"),
                     QStringLiteral("E-Mail: kontakt@kassenhaus.example"), QStringLiteral("Register entry:"),
                     QStringLiteral("Entry in the Commercial Register."),
                     QStringLiteral("Register court: Amtsgericht Hamburg"),
                     QStringLiteral("Register number: HRB 424242"),
                     QStringLiteral("Value added tax identification number according to §27a "
                                    "Umsatzsteuergesetz:"),
                     QStringLiteral("DE123456789")}));
    EXPECT_TRUE(ImprintWarnings::collected().isEmpty())
        << ImprintWarnings::collected().join('\n').toStdString();
    EXPECT_FALSE(qobject_cast<ImpressumWidget*>(page())->notice()->isVisible());
}

// The sample the app ships with stands in only while there is no imprint file at all, and then
// says it is a sample. From an existing file the page shows the file's values alone: what it
// lacks is left out, and the page names the missing keys and the file's full path.
TEST_F(ImpressumPageTest, aFileIsNeverMixedWithTheSampleAndWhatItLacksIsNamed) {
    // Used in both directions: the case without a file must show all of these lines, and each case
    // with a file must show none of them.
    const QStringList sampleLines{QStringLiteral("Varnolt GmbH"),
                                  QStringLiteral("Erika Mustermann"),
                                  QStringLiteral("Max Mustermann"),
                                  QStringLiteral("Jan Beispiel"),
                                  QStringLiteral("Phone: +49 (0) 000 000000-0"),
                                  QStringLiteral("Register number: HRB 00000"),
                                  QStringLiteral("DE000000000")};
    // The notice is compared as a whole text, so the order of the keys and the separators matter
    // here.
    const QString allKeys = QStringLiteral(
        "company, street, city, representatives, phone, fax, email, court, registerNumber, vatId");
    const QString path = QFileInfo(installedImprintPath()).absoluteFilePath();
    // In the case with missing keys, `phone` is a number and `vatId` is null, so both count as not
    // given, like the five absent keys. `representatives` is a plain text instead of an array and
    // is still accepted. Of the ten keys, street, representatives and registerNumber remain, and
    // the notice names the other seven.
    const struct {
        const char* name;
        std::optional<QByteArray> file;
        QStringList shown;    // lines the page must show
        QStringList notShown; // lines it must not show
        QString notice;       // empty: no notice
        QString warningNames; // a text the one warning line holds; empty: no warning
    } cases[] = {
        {"no file",
         std::nullopt,
         sampleLines,
         {},
         QStringLiteral("This is a sample, not the operator's imprint. Put the operator's details in %1.")
             .arg(path),
         QStringLiteral("imprint.json")},
        {"not JSON",
         QByteArray("company = ACME"),
         {},
         sampleLines,
         QStringLiteral("The imprint file does not give: %1\nImprint file: %2").arg(allKeys, path),
         QStringLiteral("imprint.json")},
        {"not an object",
         QByteArray(R"(["Kassenhaus Nord AG"])"),
         {},
         sampleLines,
         QStringLiteral("The imprint file does not give: %1\nImprint file: %2").arg(allKeys, path),
         QStringLiteral("imprint.json")},
        {"keys missing or of another type",
         QByteArray(R"({"street": "Hafenweg 7", "phone": 4940123456, "representatives": "Greta Lind",
                        "registerNumber": "HRB 424242", "vatId": null})"),
         {QStringLiteral("Hafenweg 7"), QStringLiteral("Represented By:"), QStringLiteral("Greta Lind"),
          QStringLiteral("Register number: HRB 424242")},
         sampleLines + QStringList{QStringLiteral("Musterstraße 1"), QStringLiteral("Contact:"),
                                   QStringLiteral("Register court: "), QStringLiteral("Phone: ")},
         QStringLiteral("The imprint file does not give: company, city, phone, fax, email, court, vatId\n"
                        "Imprint file: %1")
             .arg(path),
         QStringLiteral("company, city, phone, fax, email, court, vatId")},
        {"one representative as a single text",
         QByteArray(operatorImprint).replace(R"(["Greta Lind"])", R"("Greta Lind")"),
         {QStringLiteral("Represented By:"), QStringLiteral("Greta Lind"),
          QStringLiteral("Phone: +49 40 123456")},
         sampleLines,
         QString(),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.file);
        // Created anew for each case, which empties the list, and before the page opens, so that
        // the count below covers this case alone.
        const ImprintWarnings warnings;
        const QStringList lines = shownLines();
        for (const QString& line : c.shown)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join('|').toStdString();
        // contains() compares whole lines. "Phone: " and "Register court: " in the table therefore
        // catch a label shown without its value, not a line that merely starts that way.
        for (const QString& line : c.notShown)
            EXPECT_FALSE(lines.contains(line)) << line.toStdString();
        auto* imprint = qobject_cast<ImpressumWidget*>(page());
        // With the wrong page shownLines() returns an empty list, which would pass every notShown
        // check. This stops the test then, and also guards the calls below.
        ASSERT_NE(imprint, nullptr);
        EXPECT_EQ(imprint->notice()->isVisible(), !c.notice.isEmpty());
        if (!c.notice.isEmpty()) {
            EXPECT_EQ(imprint->notice()->text(), c.notice);
        }
        if (c.warningNames.isEmpty()) {
            EXPECT_TRUE(ImprintWarnings::collected().isEmpty())
                << ImprintWarnings::collected().join('\n').toStdString();
        } else {
            // Missing keys are expected in one warning together, not in one warning each. The
            // ASSERT also keeps constFirst() from running on an empty list.
            ASSERT_EQ(ImprintWarnings::collected().size(), 1)
                << ImprintWarnings::collected().join('\n').toStdString();
            EXPECT_TRUE(ImprintWarnings::collected().constFirst().contains(c.warningNames))
                << ImprintWarnings::collected().constFirst().toStdString();
        }
        // Drops the app so that the next case opens its window afresh with its own file. Keep this
        // last, because the checks above still use the page.
        app.reset();
    }
}

} // namespace
