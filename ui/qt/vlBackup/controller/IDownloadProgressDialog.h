#pragma once

class QString;

namespace vl::controller {

// The update download dialog: follows the update model's progress, closes
// itself accepted (1) at the end of the download, rejected (0) on Cancel.
class IDownloadProgressDialog
{
public:
    virtual ~IDownloadProgressDialog() = default;

    virtual void setProgressMessage(const QString& message) = 0;
    virtual int exec() = 0;
};

} // namespace vl::controller
