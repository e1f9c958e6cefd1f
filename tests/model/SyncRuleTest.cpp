/*
 * Pins down how SyncRule turns its file choice, filters and targets into XML and back. Helpers
 * build a small document, read it into a rule and reduce the seven category flags to a bit mask,
 * so that whole choices can be compared at once. XML is compared in canonical form, which keeps
 * attribute order out of the result. Later tests cover assignment between rules and the change
 * signal, including its nested muting. The central rule is that saving what was just read must
 * give the same document again.
 */
#include "model/SyncRule.h"

#include "CanonicalXml.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <array>
#include <memory>

using vl::core::EFileType;
using vl::core::FileUtils;
using vl::model::SyncRule;
using vl::test::canonicalXml;
using vl::test::parsedXml;
using namespace vl::model;

namespace {

// Ties one file category to its enum value, its extension list and the getter that reports it. The
// list is held by pointer and the getter as a member function pointer, so loops can check every
// category with the same code.
struct Category {
    const char* name;
    EFileType type;
    const QStringList* list;
    bool (SyncRule::*isSelected)() const;
};

// The order matters: a category's index is its bit in selectedMask, so moving a row changes the
// masks that tests write by hand.
const std::array<Category, 7> kCategories = { {
    { "documents", vl::core::FILE_TYPE_DOCUMENT, &FileUtils::TEXT_DOC, &SyncRule::isDocSelected },
    { "spreadsheets", vl::core::FILE_TYPE_SPREADSHEET, &FileUtils::SPREADSHEETS, &SyncRule::isSpreadSheetSelected },
    { "presentations", vl::core::FILE_TYPE_PRESENTATION, &FileUtils::PRESENTATION, &SyncRule::isPresentationSelected },
    { "videos", vl::core::FILE_TYPE_VIDEO, &FileUtils::VIDEO, &SyncRule::isVideoSelected },
    { "photos", vl::core::FILE_TYPE_PHOTO, &FileUtils::PHOTOS, &SyncRule::isPhotosSelected },
    { "music", vl::core::FILE_TYPE_MUSIC, &FileUtils::MUSIC, &SyncRule::isMusicSelected },
    { "archives", vl::core::FILE_TYPE_ARCHIVE, &FileUtils::ARCHIVE, &SyncRule::isArchiveSelected },
} };

// Builds a FILE rule whose only filter is EXTENSION, with the given comma-separated text put in as
// it stands. The text is not escaped, so it must hold no markup characters.
QDomDocument extensionRule(const QString& extensions)
{
    return parsedXml(QStringLiteral("<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters>"
                                    "<filter type=\"EXTENSION\">%1</filter></filters></syncRule>")
                         .arg(extensions));
}

// The EXTENSION filter's text of a written rule; null when there is none.
QString extensionText(const QDomDocument& doc)
{
    const QDomNodeList filters = doc.elementsByTagName(QStringLiteral("filter"));
    // The first EXTENSION filter ends the search. An empty one yields an empty but non-null text,
    // which lets callers tell it from an absent filter.
    for (int i = 0; i < filters.size(); ++i) {
        const QDomElement filter = filters.item(i).toElement();
        if (filter.attribute(QStringLiteral("type")) == QLatin1String("EXTENSION"))
            return filter.text();
    }
    return QString();
}

// Reads the document into a fresh rule, so nothing held earlier can hide a value that was not
// read. The rule is a QObject and cannot be copied, hence the pointer.
std::unique_ptr<SyncRule> readRule(const QDomDocument& doc)
{
    auto rule = std::make_unique<SyncRule>(LOCAL, SyncRuleType::FILE);
    rule->setData(doc);
    return rule;
}

// Sets bit i when category i of kCategories is selected. Documents (bit 0) and music (bit 5)
// together give 1 + 32 = 33.
int selectedMask(const SyncRule& rule)
{
    int mask = 0;
    for (size_t i = 0; i < kCategories.size(); ++i) {
        if ((rule.*kCategories[i].isSelected)())
            mask |= 1 << i;
    }
    return mask;
}

} // namespace

TEST(SyncRuleWords, TypeAndLocationWordsAreExactAndCaseSensitive)
{
    EXPECT_EQ(type2String(SyncRuleType::FILE), "FILE");
    EXPECT_EQ(type2String(MAILER), "MAILER");
    // Values outside the enums are cast in on purpose: an unknown type is written as FILE and an
    // unknown location as LOCAL.
    EXPECT_EQ(type2String(SyncRuleType(7)), "FILE");
    EXPECT_EQ(location2String(LOCAL), "LOCAL");
    EXPECT_EQ(location2String(ONLINE), "ONLINE");
    EXPECT_EQ(location2String(SyncRuleLocation(0)), "LOCAL");
    EXPECT_EQ(location2String(SyncRuleLocation(3)), "LOCAL");

    const struct {
        const char* text;
        SyncRuleType type;
        SyncRuleLocation location;
    } cases[] = {
        { "MAILER", MAILER, LOCAL },
        { "ONLINE", SyncRuleType::FILE, ONLINE },
        { "mailer", SyncRuleType::FILE, LOCAL },
        { "online", SyncRuleType::FILE, LOCAL },
        { "", SyncRuleType::FILE, LOCAL },
        { "FILE", SyncRuleType::FILE, LOCAL },
    };
    // Each text goes through both parsers, so a word of one kind also shows the fallback of the
    // other: MAILER is no location and reads as LOCAL, ONLINE is no type and reads as FILE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string2Type(QString::fromUtf8(c.text)), c.type);
        EXPECT_EQ(string2Location(QString::fromUtf8(c.text)), c.location);
    }
}

TEST(SyncRuleXml, MailerRuleIsAnEmptyElementAndReadsNothing)
{
    SyncRule rule(ONLINE, MAILER);
    EXPECT_TRUE(rule.isMailerSelected());
    EXPECT_EQ(canonicalXml(rule.toXML()), "<syncRule location=\"ONLINE\" type=\"MAILER\"/>");

    // The document holds a target and two filters that a FILE rule would take. A MAILER rule must
    // pass over all of them, or file settings would appear in a rule that has none.
    rule.setData(parsedXml("<syncRule type=\"MAILER\" location=\"ONLINE\"><targets><target>/a</target></targets>"
                           "<filters><filter type=\"MAX_SIZE\">10</filter>"
                           "<filter type=\"EXTENSION\">doc</filter></filters></syncRule>"));
    EXPECT_FALSE(rule.asTargetsIncluded());
    EXPECT_FALSE(rule.isSizeFilterSelected());
    EXPECT_FALSE(rule.isSomeFilesSelected());
    EXPECT_EQ(rule.getOtherFiles(), "");
    EXPECT_EQ(canonicalXml(rule.toXML()), "<syncRule location=\"ONLINE\" type=\"MAILER\"/>");
}

TEST(SyncRuleXml, AllFilesWithoutFiltersWritesEmptyTargetsAndFilters)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    rule.setAllFilesSelected(true);
    // Choosing documents after all files must not bring back an EXTENSION filter: the all-files
    // choice wins when writing, and the category flag is ignored.
    rule.setDocSelected(true);
    EXPECT_EQ(canonicalXml(rule.toXML()), "<syncRule location=\"LOCAL\" type=\"FILE\"><targets/><filters/></syncRule>");
}

TEST(SyncRuleXml, FiltersAreWrittenInEngineOrderWithTheirTexts)
{
    SyncRule rule(ONLINE, SyncRuleType::FILE);
    // The setters are called in the reverse of the written order, to show that the output order is
    // fixed: EXTENSION, MAX_SIZE, MIN_DATE, MAX_AGE.
    rule.setRelativeDateFilter(true, "30");
    rule.setAbsoluteDateFilter(true, "20090131");
    rule.setSizeFilter(true, "1048576");
    EXPECT_EQ(canonicalXml(rule.toXML()),
        "<syncRule location=\"ONLINE\" type=\"FILE\"><targets/><filters>"
        "<filter type=\"EXTENSION\"/>"
        "<filter type=\"MAX_SIZE\">1048576</filter>"
        "<filter type=\"MIN_DATE\">20090131</filter>"
        "<filter type=\"MAX_AGE\">30</filter>"
        "</filters></syncRule>");

    // Switching the size filter off drops its element even though a value is passed along, and
    // choosing all files drops the EXTENSION element. The two date filters stay as they were.
    rule.setSizeFilter(false, "1048576");
    rule.setAllFilesSelected(true);
    EXPECT_EQ(canonicalXml(rule.toXML()),
        "<syncRule location=\"ONLINE\" type=\"FILE\"><targets/><filters>"
        "<filter type=\"MIN_DATE\">20090131</filter><filter type=\"MAX_AGE\">30</filter>"
        "</filters></syncRule>");
}

TEST(SyncRuleXml, EmptyExtensionFilterReadsAsSomeFilesWithNothingChosen)
{
    // A new FILE rule is in the some-files state with nothing chosen, so it writes an EXTENSION
    // filter with no text.
    SyncRule written(LOCAL, SyncRuleType::FILE);
    const QDomDocument xml = written.toXML();
    EXPECT_EQ(extensionText(xml), "");
    EXPECT_FALSE(extensionText(xml).isNull());

    // The presence of the EXTENSION filter, not its content, marks the some-files choice. If an
    // empty one were taken as absent, a rule that selects nothing would come back as one that
    // selects everything.
    const auto rule = readRule(xml);
    EXPECT_TRUE(rule->isSomeFilesSelected());
    EXPECT_FALSE(rule->isAllFilesSelected());
    EXPECT_EQ(selectedMask(*rule), 0);
    EXPECT_EQ(rule->getOtherFiles(), "");
    EXPECT_FALSE(rule->isOtherFilesSelected());
}

TEST(SyncRuleXml, CategoriesThenCustomExtensionsAreWrittenAndReadBack)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    // Music is chosen before documents, yet documents are written first: the order of the
    // categories is fixed and does not follow the calls. Custom extensions come last.
    rule.setMusicSelected(true);
    rule.setDocSelected(true);
    rule.addCustomFileExtension({ "abc", "qqq" });
    rule.setOtherFilesSelected(true);

    const QString expected = FileUtils::TEXT_DOC.join(',') + ',' + FileUtils::MUSIC.join(',') + ",abc,qqq";
    EXPECT_EQ(extensionText(rule.toXML()), expected);

    const auto read = readRule(rule.toXML());
    // Bits 0 and 5 are documents and music. The extensions used up by these categories are not
    // listed again among the other files.
    EXPECT_EQ(selectedMask(*read), (1 << 0) | (1 << 5));
    EXPECT_EQ(read->getOtherFiles(), "abc,qqq");
    EXPECT_TRUE(read->isOtherFilesSelected());

    // Clearing the flag keeps the custom extensions out of the XML, with no trailing comma left
    // behind.
    rule.setOtherFilesSelected(false);
    EXPECT_EQ(extensionText(rule.toXML()), FileUtils::TEXT_DOC.join(',') + ',' + FileUtils::MUSIC.join(','));
}

TEST(SyncRuleXml, CategoryNeedsFourFifthsOfItsExtensions)
{
    for (const Category& category : kCategories) {
        SCOPED_TRACE(category.name);
        // The product is cut down to a whole number: a list of 17 gives 13.6, so 13 extensions are
        // enough and 12 are too few.
        const int threshold = int(category.list->size() * 0.8);
        const QStringList enough = category.list->mid(0, threshold);
        const QStringList tooFew = category.list->mid(0, threshold - 1);

        const auto selected = readRule(extensionRule(enough.join(',')));
        EXPECT_TRUE(((*selected).*category.isSelected)());
        // Once a category is recognised, its extensions are all accounted for and none is left
        // over as a custom one, even though the list was incomplete.
        EXPECT_EQ(selected->getOtherFiles(), "");

        const auto notSelected = readRule(extensionRule(tooFew.join(',')));
        EXPECT_FALSE(((*notSelected).*category.isSelected)());
        // Below the limit the extensions are not lost: they become other files in the same order,
        // and the other-files flag is raised for them.
        EXPECT_EQ(notSelected->getOtherFiles(), tooFew.join(','));
        EXPECT_TRUE(notSelected->isOtherFilesSelected());
    }
}

TEST(SyncRuleXml, OnlyWholeExtensionsCount)
{
    // Twelve document extensions are one short; "mydoc" must not stand in for "doc".
    const QStringList twelve = FileUtils::TEXT_DOC.mid(1, 12);
    const auto rule = readRule(extensionRule(twelve.join(',') + ",mydoc"));
    EXPECT_FALSE(rule->isDocSelected());
    // Without the category, all thirteen entries are kept as other files, so nothing of the user's
    // list disappears.
    EXPECT_EQ(rule->getOtherFiles(), twelve.join(',') + ",mydoc");
}

TEST(SyncRuleXml, ArchivesSurviveRepeatedSaveAndReload)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    rule.setArchiveSelected(true);
    rule.setPhotosSelected(true);
    const QString first = canonicalXml(rule.toXML());
    // Each round reads the rule's own output back into the same rule. Any extension that slipped
    // into the other files would be written again and show up as a difference from the first XML.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        rule.setData(rule.toXML());
        EXPECT_EQ(rule.getOtherFiles(), "");
        EXPECT_FALSE(rule.isOtherFilesSelected());
        EXPECT_EQ(canonicalXml(rule.toXML()), first);
    }
}

TEST(SyncRuleXml, EachReadingStartsFromItsOwnDocument)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    rule.setData(extensionRule("abc,def"));
    EXPECT_EQ(rule.getOtherFiles(), "abc,def");

    // The second document has no EXTENSION filter, so the rule turns to all files and the
    // extensions read before must be gone instead of being carried over.
    rule.setData(parsedXml("<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters/></syncRule>"));
    EXPECT_EQ(rule.getOtherFiles(), "");
    EXPECT_TRUE(rule.isAllFilesSelected());
    EXPECT_EQ(selectedMask(rule), 0);
}

// Every combination of the seven categories, with and without custom
// extensions: writing what was read gives the same XML and the same choice.
TEST(SyncRuleXml, RoundTripKeepsCategoriesForEveryCombination)
{
    const QStringList customs[] = { {}, { "abc", "x1", "zz" } };
    for (const QStringList& custom : customs) {
        // Seven categories give 128 masks, from 0 (none) to 127 (all). With both custom lists this
        // makes 256 rules.
        for (int mask = 0; mask < 128; ++mask) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " customs " << custom.size());
            SyncRule rule(ONLINE, SyncRuleType::FILE);
            for (size_t i = 0; i < kCategories.size(); ++i) {
                // Bit i stands for category i, the same numbering as in selectedMask, so the mask
                // read back can be compared directly with the loop value.
                if (mask & (1 << i))
                    rule.addFileExtension(kCategories[i].type);
            }
            rule.addCustomFileExtension(custom);
            // Adding extensions is followed by setting the flag, since the flag decides whether
            // they are written. An empty custom list leaves it off.
            rule.setOtherFilesSelected(!custom.isEmpty());
            rule.setSizeFilter(true, "512000");

            const QString written = canonicalXml(rule.toXML());
            SyncRule read(ONLINE, SyncRuleType::FILE);
            read.setData(rule.toXML());
            // An exact match also shows that no category is switched on by extensions that belong
            // to another one.
            EXPECT_EQ(selectedMask(read), mask);
            EXPECT_EQ(read.getOtherFiles(), custom.join(','));
            EXPECT_EQ(read.isOtherFilesSelected(), !custom.isEmpty());
            EXPECT_TRUE(read.isSomeFilesSelected());
            EXPECT_FALSE(read.isAllFilesSelected());
            // The assertion ends the test at the first combination that differs, and the trace
            // above names its mask.
            ASSERT_EQ(canonicalXml(read.toXML()), written);

            // Reading again into the same rule changes nothing either.
            read.setData(read.toXML());
            ASSERT_EQ(canonicalXml(read.toXML()), written);
        }
    }
}

TEST(SyncRuleXml, FiltersAreReadByTypeAndAbsentOnesKeepTheirValues)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    // Of two MAX_SIZE filters the later one wins, and its text is taken without a check that it is
    // a number. The lower-case max_age and the filter without a type match nothing and are
    // skipped.
    rule.setData(parsedXml("<syncRule type=\"FILE\" location=\"LOCAL\"><targets/><filters>"
                           "<filter type=\"MAX_SIZE\">10</filter>"
                           "<filter type=\"max_age\">5</filter>"
                           "<filter>7</filter>"
                           "<filter type=\"MAX_SIZE\">abc</filter>"
                           "<filter type=\"MIN_DATE\">20080101</filter>"
                           "</filters></syncRule>"));
    EXPECT_TRUE(rule.isSizeFilterSelected());
    EXPECT_EQ(rule.getSizeFilter(), "abc");
    EXPECT_TRUE(rule.isAbsoluteDateFilterSelected());
    EXPECT_EQ(rule.getAbsoluteDateFilter(), "20080101");
    EXPECT_FALSE(rule.isRelativeDateFilterSelected());
    // No EXTENSION filter among the others means that all files are selected.
    EXPECT_TRUE(rule.isAllFilesSelected());

    // This document names only MAX_AGE. The size filter keeps its flag and text from the first
    // reading, unlike the extension choice, which each reading sets anew. The missing type and
    // location attributes do not stop the reading.
    rule.setData(parsedXml("<syncRule><filters><filter type=\"MAX_AGE\">90</filter></filters></syncRule>"));
    EXPECT_TRUE(rule.isRelativeDateFilterSelected());
    EXPECT_EQ(rule.getRelativeDateFilter(), "90");
    EXPECT_TRUE(rule.isSizeFilterSelected());
    EXPECT_EQ(rule.getSizeFilter(), "abc");
}

TEST(SyncRuleTargets, TargetsAreCopiedInOrderAndReadFromTheDocument)
{
    const QDomDocument source
        = parsedXml("<targets><target id=\"1\"><uri>/home/a</uri></target><target id=\"2\"/></targets>");
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    QSignalSpy changed(&rule, &SyncRule::signal_changed);
    EXPECT_FALSE(rule.asTargetsIncluded());
    // Takes the child nodes of the list element, so the rule gets the two target elements
    // themselves. One call gives one signal, however many targets it brings.
    rule.setTargets(source.documentElement().childNodes());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(rule.asTargetsIncluded());
    EXPECT_EQ(rule.getTargets().size(), 2);

    // With all files chosen the filters element stays empty, so the expected text is about the
    // targets alone: their order, attributes and nested elements.
    rule.setAllFilesSelected(true);
    const QString expected = "<syncRule location=\"LOCAL\" type=\"FILE\"><targets>"
                             "<target id=\"1\"><uri>/home/a</uri></target><target id=\"2\"/>"
                             "</targets><filters/></syncRule>";
    EXPECT_EQ(canonicalXml(rule.toXML()), expected);

    const auto read = readRule(rule.toXML());
    EXPECT_EQ(read->getTargets().size(), 2);
    EXPECT_EQ(canonicalXml(read->toXML()), expected);
}

TEST(SyncRuleTargets, OnlyTheRulesOwnListIsReadSoCyclesNeverGrow)
{
    // A target holding another, and a stray one outside the list.
    const QString stored
        = "<syncRule location=\"LOCAL\" type=\"FILE\"><targets>"
          "<target id=\"1\"><uri>/home/a</uri><target id=\"1.1\"><uri>/home/a/b</uri></target></target>"
          "<target id=\"2\"/>"
          "</targets><filters><target id=\"stray\"/></filters></syncRule>";
    auto rule = readRule(parsedXml(stored));
    // Only direct children of the targets element count: the nested 1.1 belongs to target 1, and
    // the stray one sits under filters.
    EXPECT_EQ(rule->getTargets().size(), 2);
    const QString firstSave = canonicalXml(rule->toXML());
    // The space after the word keeps the targets element itself out of the count. The three are 1,
    // the nested 1.1 inside it, and 2.
    EXPECT_EQ(firstSave.count(QStringLiteral("<target ")), 3);
    // If nested targets were also collected as entries of their own, every save would add one more
    // copy. Each cycle starts from the last output, so such growth would show against the first
    // save.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        rule = readRule(rule->toXML());
        EXPECT_EQ(canonicalXml(rule->toXML()), firstSave);
    }
}

TEST(SyncRuleAssignment, CopiesContentButKeepsOwnIdentity)
{
    SyncRule source(ONLINE, SyncRuleType::FILE);
    source.setVideoSelected(true);
    source.setSizeFilter(true, "104857600");
    source.addCustomFileExtension({ "abc" });
    source.setOtherFilesSelected(true);

    SyncRule target(LOCAL, SyncRuleType::FILE);
    // Muted before the assignment, so the copy passes without a signal. Reactivating with true
    // then sends exactly one.
    target.desactiveChangeSignalEmission();
    QSignalSpy changed(&target, &SyncRule::signal_changed);
    target = source;
    EXPECT_EQ(changed.count(), 0);
    // The source is ONLINE, but location belongs to the target's identity and is not copied.
    EXPECT_EQ(target.getLocation(), LOCAL);
    EXPECT_TRUE(target.isVideoSelected());
    EXPECT_EQ(target.getSizeFilter(), "104857600");
    EXPECT_EQ(target.getOtherFiles(), "abc");
    target.reactivateChangeSignalEmission(true);
    EXPECT_EQ(changed.count(), 1);

    // A rule of another type keeps that type and takes none of the file settings, so a mailer rule
    // cannot pick up categories or a size filter from a file rule.
    SyncRule mailer(LOCAL, MAILER);
    mailer = source;
    EXPECT_FALSE(mailer.isVideoSelected());
    EXPECT_FALSE(mailer.isSizeFilterSelected());
    EXPECT_TRUE(mailer.isMailerSelected());
}

TEST(SyncRuleSignals, EverySetterAnnouncesUnlessMuted)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    QSignalSpy changed(&rule, &SyncRule::signal_changed);
    // None of these five calls alters the choice: the flag is already off, 7 selects no category,
    // and the list is empty. Each still signals once, so listeners must not take the signal as
    // proof of a real change.
    rule.setDocSelected(false);
    rule.addFileExtension(EFileType(7));
    rule.removeFileExtension(vl::core::FILE_TYPE_MUSIC);
    rule.addCustomFileExtension({});
    rule.setSizeFilter(false, {});
    EXPECT_EQ(changed.count(), 5);
    EXPECT_FALSE(rule.isOtherFilesSelected());
    EXPECT_EQ(selectedMask(rule), 0);

    rule.addFileExtension(vl::core::FILE_TYPE_ARCHIVE);
    EXPECT_TRUE(rule.isArchiveSelected());
    rule.removeFileExtension(vl::core::FILE_TYPE_ARCHIVE);
    EXPECT_FALSE(rule.isArchiveSelected());
}

TEST(SyncRuleSignals, NestedMutingGivesOneSignalAtTheLastReactivation)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    QSignalSpy changed(&rule, &SyncRule::signal_changed);
    // Muting is counted, so two calls need two reactivations. The three setters between them send
    // nothing.
    rule.desactiveChangeSignalEmission();
    rule.desactiveChangeSignalEmission();
    rule.setDocSelected(true);
    rule.setSizeFilter(true, "10");
    rule.setTargets({});
    // This only undoes the inner muting, so even true stays silent while the outer one is in
    // force.
    rule.reactivateChangeSignalEmission(true);
    EXPECT_EQ(changed.count(), 0);
    // The last reactivation sends one signal in place of the three held back.
    rule.reactivateChangeSignalEmission(true);
    EXPECT_EQ(changed.count(), 1);

    // These calls have no muting left to undo. With false nothing happens, with true a signal is
    // sent, and neither upsets the count: the setter after them signals normally.
    rule.reactivateChangeSignalEmission(false);
    EXPECT_EQ(changed.count(), 1);
    rule.reactivateChangeSignalEmission(true);
    EXPECT_EQ(changed.count(), 2);
    rule.setMusicSelected(true);
    EXPECT_EQ(changed.count(), 3);
}

TEST(SyncRuleSignals, ReadingAnnouncesNothing)
{
    SyncRule rule(LOCAL, SyncRuleType::FILE);
    // The spy is attached before the reading, so it would catch any signal from setData. Loading
    // stored data must not look like a change made by the user.
    QSignalSpy changed(&rule, &SyncRule::signal_changed);
    rule.setData(extensionRule(FileUtils::MUSIC.join(',')));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(rule.isMusicSelected());
}
