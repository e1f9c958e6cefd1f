/*
 * Keeps a state value, a default-profile flag and a default profile name behind virtual accessors
 * that a subclass can override. On its own the base reports not installed and ignores
 * setInstallAsked. Listeners hear dataChanged when the flag is set, even to the same value, and
 * when the slot receives a REQUEST_LOAD_PROFILE without error.
 */
#pragma once

#include "engine/LastRequestType.h"
#include "engine/RequestResult.h"

#include <QObject>
#include <QString>

namespace vl::model {

// Where the resident tray agent stands, and which profile becomes its default.
class AbstractProfileManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AbstractProfileManager)

public:
    enum State : int {
        PROFILE_MANAGER_NOT_USED = 0,
        PROFILE_MANAGER_NOT_INSTALLED = 1,
        PROFILE_MANAGER_INSTALL_FAILED = 2,
        PROFILE_MANAGER_INSTALLED_NO_PROFILE = 3,
        PROFILE_MANAGER_INSTALLED_WITH_PROFILES = 4,
    };

    AbstractProfileManager() = default;

    virtual int getState() const { return state_; }
    virtual bool isInstalled() const { return false; }
    virtual void setDefaultProfile(bool isDefault);
    virtual bool isDefaultProfile() const { return isDefaultProfile_; }
    // Stores the name without emitting dataChanged, unlike the bool overload. Pass a real QString:
    // a plain char literal converts to bool first.
    virtual void setDefaultProfile(const QString& name) { defaultProfile_ = name; }
    virtual const QString& getDefaultProfile() const { return defaultProfile_; }
    virtual void setInstallAsked(bool) { }
    virtual bool installAsked() const { return false; }

signals:
    void dataChanged();

protected slots:
    virtual void slot_requestProcessed(vl::core::lastRequestType_t type, vl::core::RequestResult result);

protected:
    bool isDefaultProfile_ = false;
    int state_ = PROFILE_MANAGER_NOT_USED;
    QString defaultProfile_;
};

} // namespace vl::model
