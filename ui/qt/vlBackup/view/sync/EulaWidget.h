#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class EulaWidget;
}

namespace vl::view {

// A heading, a licence agreement fetched by its text key with its web
// addresses as links, and optionally the box by which the user accepts it.
class EulaWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(EulaWidget)

public:
    EulaWidget(QString eulaKey, bool showAcceptance, QWidget* parent);
    ~EulaWidget() override;

    void showAccept(bool shown);
    // Unchecks the box; true when it was checked. Emits nothing.
    bool clearEulaCheck();
    // A fixed band 75 px high (true) or an area that grows with the panel.
    void setFixedSizePolicy(bool fixed);

signals:
    void signal_checkEula(bool accepted);
    void signal_languageChanged();

public slots:
    void slot_localize();

private slots:
    void slot_checkEula();

private:
    void initConnect();
    // Agreement texts come from the engine: only web links leave the program.
    static void openLink(const QString& link);

    Ui::EulaWidget* ui = nullptr;
    QString eulaKey;
};

} // namespace vl::view
