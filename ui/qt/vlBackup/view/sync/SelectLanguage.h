#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace vl::view {

// A caption and the list of the branding's interface languages; tells which
// one the user picks.
class SelectLanguage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelectLanguage)

public:
    explicit SelectLanguage(QWidget* parent);

signals:
    // The vl::core::ELanguageDef number of the language just picked.
    void signal_languageChanged(int language);
    void signal_languageChanged();

public slots:
    void slot_localize();

private:
    void languagePicked(int index);

    QLabel* m_caption = nullptr;
    QComboBox* m_languages = nullptr;
};

} // namespace vl::view
