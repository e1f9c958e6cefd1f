#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <string>

class MacCocoaUI;

namespace ArkelioNative {

// A preference pane's status display.
class PreferencesPaneStatus
{
public:
    virtual ~PreferencesPaneStatus() = default;
    virtual void ShowProgress() = 0;
    virtual void ShowSearch() = 0;
    virtual int GetNumBackedUpFiles() = 0;
    virtual int GetNumToBackUpFiles() = 0;
    virtual void ShowShare(const std::string& path) = 0;
};

// The library's status object: it forwards to an attached pane, and none is
// ever attached by the library itself.
class PreferencesPaneStatusConcrete : public PreferencesPaneStatus
{
public:
    void ShowProgress() override
    {
        if (pane)
            pane->ShowProgress();
    }
    void ShowSearch() override
    {
        if (pane)
            pane->ShowSearch();
    }
    int GetNumBackedUpFiles() override { return numBackedUpFiles; }
    int GetNumToBackUpFiles() override { return numToBackUpFiles; }
    void ShowShare(const std::string& path) override
    {
        if (pane)
            pane->ShowShare(path);
    }

private:
    int numBackedUpFiles = 0;
    int numToBackUpFiles = 0;
    PreferencesPaneStatus* pane = nullptr;
};

} // namespace ArkelioNative

// The host's user-interface hook; the library opens web pages through it.
class ARKELIO_API MacCocoaUI
{
public:
    virtual ~MacCocoaUI() = default;
    virtual void LaunchURLInPopup(const char* address, const char* parameters, bool flag) = 0;
};
