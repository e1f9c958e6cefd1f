#pragma once

#include <QWidget>

namespace Ui {
class SelectLanguageWidget;
}

namespace vl::view {

// A caption and the list of the branding's interface languages, each under
// its own name; tells which one the user picks.
class SelectLanguage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelectLanguage)

public:
    explicit SelectLanguage(QWidget* parent);
    ~SelectLanguage() override;

signals:
    // The vl::core::ELanguageDef number of the language just picked.
    void signal_languageChanged(int language);
    void signal_languageChanged();

public slots:
    void slot_handleNewSelectedLanguage(int index);
    void slot_localize();

private:
    Ui::SelectLanguageWidget* ui = nullptr;
};

} // namespace vl::view
