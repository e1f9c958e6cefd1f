// The compiled-in style sheets against the forms and pictures: every object
// name a sheet selects is one some form or view creates, and every picture a
// sheet or a view names is compiled in.

#include "ViewFixture.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <set>
#include <vector>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLatin1(file.readAll());
}

QStringList filesUnder(const QString& folder, const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QStringList compiledInSheets() { return filesUnder(QStringLiteral(":/res/StyleSheet"), { QStringLiteral("*.qss") }); }

QString withoutComments(QString sheet)
{
    static const QRegularExpression comment(
        QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    return sheet.remove(comment);
}

// The "#name" parts of every selector (the text before each "{").
std::set<QString> selectedNames(const QString& sheet)
{
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{[^}]*\\}"));
    static const QRegularExpression id(QStringLiteral("#([A-Za-z_][A-Za-z0-9_]*)"));
    std::set<QString> names;
    auto rules = rule.globalMatch(withoutComments(sheet));
    while (rules.hasNext()) {
        auto ids = id.globalMatch(rules.next().captured(1));
        while (ids.hasNext())
            names.insert(ids.next().captured(1));
    }
    return names;
}

// Object names the forms give their widgets, layouts aside, and the names the
// views set in code.
std::set<QString> createdNames()
{
    std::set<QString> names;
    for (const QString& form : filesUnder(QStringLiteral(VL_RESOURCES_DIR), { QStringLiteral("*.ui") })) {
        QFile file(form);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("widget"))
                names.insert(xml.attributes().value(QLatin1String("name")).toString());
        }
        EXPECT_FALSE(xml.hasError()) << form.toStdString();
    }
    static const QRegularExpression setName(
        QStringLiteral(R"re(setObjectName\(\s*(?:QStringLiteral|QLatin1String)?\(?\s*"([A-Za-z_][A-Za-z0-9_]*)")re"));
    for (const QString& source : filesUnder(QStringLiteral(VL_VIEW_SOURCE_DIR), { "*.cpp", "*.h" })) {
        auto matches = setName.globalMatch(readAll(source));
        while (matches.hasNext())
            names.insert(matches.next().captured(1));
    }
    return names;
}

// Names the sheets already dress for windows whose forms arrive later. A
// name leaves this list with the form that creates it.
const std::set<QString> kAwaitingTheirWindows = {
    "backupButton",
    "decryptButton",
    "driveButton",
    "encryptButton",
    "highlight",
    "linkButton",
    "linkLabel",
    "mainPanel",
    "onlineStatusFrame",
    "optionBookmark",
    "optionCalendar",
    "optionContact",
    "optionFileDocument",
    "optionFileMusic",
    "optionFilePicture",
    "optionFilePresentation",
    "optionFileSpreadSheet",
    "optionFileVideo",
    "optionMail",
    "optionNote",
    "pageArea",
    "restoreButton",
    "sidePanel",
    "stepLabel1",
    "stepLabel2",
    "stepLabel3",
    "stepLabel4",
    "stepLabel5",
    "summaryPanel",
    "syncPanel",
    "title",
    "windowTitle",
};

class StyleSheetTest : public vl::test::ViewTest
{
};

TEST_F(StyleSheetTest, EverySelectedNameIsAnObjectSomeFormCreates)
{
    const auto created = createdNames();
    ASSERT_TRUE(created.count("containerHeader"));
    ASSERT_TRUE(created.count("pleaseWaitTxt"));
    const QStringList sheets = compiledInSheets();
    ASSERT_EQ(sheets.size(), 11);
    std::set<QString> selected;
    for (const QString& sheet : sheets) {
        for (const QString& name : selectedNames(readAll(sheet))) {
            selected.insert(name);
            SCOPED_TRACE(sheet.toStdString() + ": #" + name.toStdString());
            EXPECT_TRUE(created.count(name) || kAwaitingTheirWindows.count(name));
        }
    }
    for (const QString& name : kAwaitingTheirWindows) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(created.count(name)) << "created now: take it off the awaiting list";
        EXPECT_TRUE(selected.count(name)) << "no sheet selects it";
    }
}

TEST_F(StyleSheetTest, EveryPictureASheetOrAViewNamesIsCompiledIn)
{
    static const QRegularExpression url(QStringLiteral(R"re(url\(\s*["']?([^"')\s]+)["']?\s*\))re"));
    QStringList texts;
    for (const QString& sheet : compiledInSheets())
        texts.append(withoutComments(readAll(sheet)));
    // In the views' sources, the style sheets they set in string literals.
    static const QRegularExpression literalSheet(QStringLiteral(R"re("[^"\n]*url\([^"\n]*")re"));
    for (const QString& source : filesUnder(QStringLiteral(VL_VIEW_SOURCE_DIR), { "*.cpp" })) {
        auto literals = literalSheet.globalMatch(readAll(source));
        while (literals.hasNext())
            texts.append(literals.next().captured(0));
    }
    int pictures = 0;
    for (const QString& text : texts) {
        auto matches = url.globalMatch(text);
        while (matches.hasNext()) {
            QString path = matches.next().captured(1);
            // A view fills in the file name of a folder it names ("%1").
            if (path.contains(QLatin1String("%1")))
                continue;
            ++pictures;
            SCOPED_TRACE(path.toStdString());
            ASSERT_TRUE(path.startsWith(QLatin1Char(':')));
            EXPECT_TRUE(QFile::exists(path));
        }
    }
    EXPECT_GT(pictures, 40);
    for (const char* picture : { "congrats.png", "warning.png", "error.png" })
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/res/images/") + QLatin1String(picture))) << picture;
}

} // namespace

namespace {

// A picture repeated across a band joins its copies edge to edge: any change
// of colour along a row shows as stripes under the band's texts.
TEST_F(StyleSheetTest, PicturesRepeatedAcrossHaveNoEdgeAcross)
{
    static const QRegularExpression rule(QStringLiteral("\\{([^}]*)\\}"));
    static const QRegularExpression picture(QStringLiteral("background-image\\s*:\\s*url\\(([^)]+)\\)"));
    int checked = 0;
    for (const QString& path : compiledInSheets()) {
        auto rules = rule.globalMatch(withoutComments(readAll(path)));
        while (rules.hasNext()) {
            const QString body = rules.next().captured(1);
            const auto found = picture.match(body);
            if (!found.hasMatch() || !body.contains(QLatin1String("repeat-x")))
                continue;
            const QImage image(found.captured(1).trimmed());
            SCOPED_TRACE(found.captured(1).toStdString());
            ASSERT_FALSE(image.isNull());
            ++checked;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 1; x < image.width(); ++x)
                    ASSERT_EQ(image.pixel(x, y), image.pixel(0, y)) << "row " << y << ", column " << x;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace

namespace {

// A picture of one or two colours is a placeholder, not a picture.
TEST_F(StyleSheetTest, NoCompiledInPictureIsAFlatFill)
{
    const QStringList pictures = filesUnder(QStringLiteral(":/res/images"), {});
    EXPECT_GT(pictures.size(), 100);
    for (const QString& path : pictures) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 3; ++y)
            for (int x = 0; x < image.width() && colours.size() < 3; ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3u);
    }
}

// The sync wizard's step indicator and the services page's offers: the
// pictures their style rules name, in the sizes the rules draw them.
TEST_F(StyleSheetTest, StepIndicatorAndOfferPicturesAreCompiledInAtTheirSizes)
{
    struct Case {
        QString picture;
        QSize size;
    };
    std::vector<Case> cases;
    for (int n = 1; n <= 6; ++n) {
        cases.push_back({ QStringLiteral("Bouton_noir%1.png").arg(n), QSize(32, 32) });
        cases.push_back({ QStringLiteral("Bouton_dore%1.png").arg(n), QSize(32, 32) });
    }
    for (const char* step : { "home.png", "install.png", "identity.png", "option.png", "services-pic.png" })
        cases.push_back({ QLatin1String(step), QSize(138, 152) });
    for (const char* offer : { "SkypeAssets/skypelogo.png", "logo-corel.png", "online_Logo.png" })
        cases.push_back({ QLatin1String(offer), QSize(140, 56) });

    const QString sheet = readAll(QStringLiteral(":/res/StyleSheet/StyleSheet_Sync_Velmora.qss"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.toStdString());
        const QString path = QStringLiteral(":/res/images/") + c.picture;
        EXPECT_EQ(QImage(path).size(), c.size);
        EXPECT_TRUE(sheet.contains(QStringLiteral("url(") + path + QLatin1Char(')')));
    }
}

} // namespace

namespace {

// A ticked box on the sync line shows its tick, not only a coloured square:
// without the tick picture the box must look different.
TEST_F(StyleSheetTest, SyncCheckBoxShowsItsTick)
{
    const QString sheet = readAll(QStringLiteral(":/res/StyleSheet/StyleSheet_Sync_Velmora.qss"));
    const auto grab = [](const QString& styleSheet) {
        QCheckBox box(QStringLiteral("Documents"));
        box.setStyleSheet(styleSheet);
        box.setChecked(true);
        box.resize(box.sizeHint());
        return box.grab().toImage();
    };
    static const QRegularExpression tick(QStringLiteral(R"re(image\s*:\s*url\([^)]*check-tick[^)]*\)\s*;)re"));
    QString withoutTick = sheet;
    withoutTick.remove(tick);
    EXPECT_NE(grab(sheet), grab(withoutTick));
}

} // namespace
