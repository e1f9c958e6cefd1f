/*
 * Fills the browser list and the chosen browser of the options model, reading the list as name and
 * flag elements but the choice by a plain text search.
 */
#include "parser/SyncOtherOptionsParser.h"

#include "model/SyncOtherOptionsModel.h"
#include "parser/OptionAnswerReader.h"

namespace vl::parser {

void SyncOtherOptionsParser::parseGetAvailableBrowsers(vl::model::SyncOtherOptionsModel* model, const QString& answer)
{
    model->beginUpdate();
    // Runs before the empty check, so an empty answer leaves no supported browser.
    model->clearSupportedBrowsers();
    if (!answer.isEmpty()) {
        readOptionElements(answer, [model](const QString& name, const QString& text) {
            if (text == QLatin1String("true"))
                model->addSupportedBrowser(name);
        });
    }
    model->endUpdate();
}

void SyncOtherOptionsParser::parseGetBrowser(vl::model::SyncOtherOptionsModel* model, const QString& answer)
{
    static const QString browsers[] = { QStringLiteral("IE"), QStringLiteral("firefox"), QStringLiteral("opera") };
    model->beginUpdate();
    QString selected;
    for (const auto& browser : browsers) {
        // The search is case-sensitive and follows the table's order: an answer holding both
        // "firefox" and "opera" selects "firefox".
        if (answer.contains(browser)) {
            selected = browser;
            break;
        }
    }
    model->setSelectedBrowser(selected);
    model->endUpdate();
}

} // namespace vl::parser
