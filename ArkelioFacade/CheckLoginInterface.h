#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/Application.h"

namespace ArkelioNative::Facade {

// A login check as the host sees it: Check starts it on a thread of its own;
// the host polls the getters and releases the object with Destroy.
class ARKELIO_API CheckLoginBase
{
public:
    virtual ~CheckLoginBase() = default;
    virtual void Abort() = 0;
    virtual bool GetCheckCompleted() = 0;
    virtual bool GetServerError() = 0;
    virtual bool GetNetworkError() = 0;
    virtual UserAuthError GetProblemWithUserAccount() = 0;
    virtual bool GetCheckResult() = 0;
    virtual void Destroy() = 0;
};

class ARKELIO_API CheckLogin : public CheckLoginBase
{
public:
    virtual void Check(const char* user, const char* password) = 0;
};

} // namespace ArkelioNative::Facade
