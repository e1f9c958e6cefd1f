#include "view/sync/SelectLanguage.h"

#include "ui_SelectLanguageWidget.h"

#include "core/BrandingSingleton.h"
#include "core/LanguageUtils.h"
#include "view/shell/ViewText.h"

#include <QCoreApplication>
#include <iterator>

namespace vl::view {

using vl::core::LanguageUtils;

namespace {

// No translator holds the names: each stays as the table spells it.
const char* const kNamesContext = "WelcomeWidget";

} // namespace

SelectLanguage::SelectLanguage(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::SelectLanguageWidget)
{
    ui->setupUi(this);
    ui->choixLangCB->clear();
    // Sizing the closed list to its longest name would load a font for every
    // script the names are written in before the page first shows; its fixed
    // minimum width already holds any of them, and the open list measures
    // its names when it opens.
    ui->choixLangCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    // An empty map allows every language.
    const auto branding = vl::branding::BrandingSingleton::getBranding();
    const QMap<int, QString> supported = branding ? branding->supportedLanguage() : QMap<int, QString>();
    const int rows = int(std::size(vl::core::static_language_mapping));
    for (int i = 0; i < rows; ++i) {
        if (!supported.isEmpty() && !supported.contains(i))
            continue;
        const auto& row = vl::core::static_language_mapping[i];
        // Each language keeps its own name whatever the interface language.
        ui->choixLangCB->addItem(QCoreApplication::translate(kNamesContext, row.name), static_cast<int>(row.language));
    }

    const int current = LanguageUtils::stringToLangue(vl::core::AppActionController::getInstance()->getLanguage());
    ui->choixLangCB->setCurrentIndex(ui->choixLangCB->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));

    // Connected after the preselection: building the list tells nobody.
    connect(ui->choixLangCB, &QComboBox::currentIndexChanged, this, &SelectLanguage::slot_handleNewSelectedLanguage);
}

SelectLanguage::~SelectLanguage() { delete ui; }

void SelectLanguage::slot_handleNewSelectedLanguage(int index)
{
    // The list emptied or no entry current: there is no language to report.
    if (index < 0)
        return;
    emit signal_languageChanged(ui->choixLangCB->itemData(index, Qt::UserRole).toInt());
}

void SelectLanguage::slot_localize()
{
    ui->labelLang->setText(translate("QT_SYNC_PLEASE_SELECT_LANG"));
    emit signal_languageChanged();
}

} // namespace vl::view
