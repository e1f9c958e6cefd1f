#include "view/sync/SelectLanguage.h"

#include "core/BrandingSingleton.h"
#include "core/LanguageUtils.h"
#include "engine/AppActionController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace vl::view {

using vl::core::LanguageUtils;

SelectLanguage::SelectLanguage(QWidget* parent)
    : QWidget(parent)
    , m_caption(new QLabel(QStringLiteral("PLEASE_SELECT_LANG"), this))
    , m_languages(new QComboBox(this))
{
    setObjectName(QStringLiteral("SelectLanguage"));
    m_caption->setObjectName(QStringLiteral("selectLangLabel"));
    m_languages->setObjectName(QStringLiteral("languageComboBox"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_languages);
    layout->addStretch(1);

    const auto branding = vl::branding::BrandingSingleton::getBranding();
    const QMap<int, QString> supported = branding ? branding->supportedLanguage() : QMap<int, QString>();
    const int current = LanguageUtils::stringToLangue(vl::core::AppActionController::getInstance()->getLanguage());
    for (const auto& entry : vl::core::static_language_mapping) {
        if (!supported.isEmpty() && !supported.contains(entry.language))
            continue;
        m_languages->addItem(QString::fromUtf8(entry.name), static_cast<int>(entry.language));
        if (entry.language == current)
            m_languages->setCurrentIndex(m_languages->count() - 1);
    }
    // Connected after the preselection: building the list tells nobody.
    connect(m_languages, &QComboBox::currentIndexChanged, this, &SelectLanguage::languagePicked);
}

void SelectLanguage::languagePicked(int index)
{
    if (index >= 0)
        emit signal_languageChanged(m_languages->itemData(index).toInt());
}

void SelectLanguage::slot_localize()
{
    m_caption->setText(vl::core::AppActionController::getInstance()->translate(QStringLiteral("QT_SYNC_PLEASE_SELECT_LANG")));
    emit signal_languageChanged();
}

} // namespace vl::view
