#pragma once

#include <QWidget>

namespace Ui {
class WelcomeWidget;
}

namespace vl::view {

class EulaWidget;
class SelectLanguage;

// The first page of both setup wizards: the product header it is given, the
// language choice and the licence agreement with its acceptance box.
class WelcomeWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(WelcomeWidget)

public:
    // The header becomes a child of the page's top area.
    WelcomeWidget(QWidget* header, QWidget* parent);
    ~WelcomeWidget() override;

signals:
    void signal_checkEula(bool accepted);
    void signal_languageChanged(int language);

public slots:
    void slot_localize();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The licence part asks for what it needs; the banner keeps its whole
    // height (a low window scrolls the page rather than cut its letters).
    void fitToHeight();

    Ui::WelcomeWidget* ui = nullptr;
    EulaWidget* eulaWidget = nullptr;
    SelectLanguage* selectLanguage = nullptr;
    int licenceHeight = 0;
};

} // namespace vl::view
