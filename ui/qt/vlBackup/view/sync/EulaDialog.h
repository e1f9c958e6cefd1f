#pragma once

#include "view/shell/VlWindow.h"

#include <QSharedPointer>

namespace vl::view {

class EulaWidget;

// A licence agreement for reading, in the branded frame, with one button
// that closes it.
class EulaDialog : public VlWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(EulaDialog)

public:
    EulaDialog(const QString& eulaKey, QWidget* parent);
    ~EulaDialog() override;

public slots:
    void slot_localize();

protected:
    // A reading window: closing it is always fine.
    void closeEvent(QCloseEvent* event) override;

private:
    QSharedPointer<EulaWidget> eulaWidget;
};

} // namespace vl::view
