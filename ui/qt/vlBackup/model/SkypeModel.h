#pragma once

#include <QObject>
#include <QString>

namespace vl::model {

// Turns the sync engine's Skype download and install steps into run-log rows
// and into the signals that move the setup controller on. It keeps no state.
class SkypeModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SkypeModel)

public:
    SkypeModel() = default;
    ~SkypeModel() override = default;

    void processInfo(QString info);

signals:
    void signal_skypeInstalled();
    void signal_skypedownloaded();
    // pMessage is a text key; the receiver translates it.
    void signal_skypeFailed(QString pMessage);
};

} // namespace vl::model
