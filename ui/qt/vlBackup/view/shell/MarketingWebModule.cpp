/*
 * Looks up one factory function in a shared library at run time and calls it for each web view
 * asked for. The file is settled at the first request: the override if one is set, otherwise a
 * path relative to the executable's directory.
 */
#include "view/shell/MarketingWebModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QWidget>

namespace vl::view {

namespace {

Q_LOGGING_CATEGORY(lcMarketingWeb, "vl.marketing")

QString& moduleFile()
{
    static QString file;
    return file;
}

using CreateView = QWidget* (*)(QWidget*);

// Resolved once; the module stays loaded for the rest of the process, as the
// web engine cannot be unloaded.
CreateView createFunction()
{
    // A failed lookup is kept too: later calls get null without trying the file again.
    static CreateView create = [] {
        const QString file = !moduleFile().isEmpty()
            ? moduleFile()
            : QCoreApplication::applicationDirPath() + QStringLiteral("/../PlugIns/libvlmarketingweb.so");
        // Destroying a QLibrary does not unload it, so the pointer outlives this local.
        QLibrary module(file);
        auto function = reinterpret_cast<CreateView>(module.resolve("vlMarketingWeb_createView"));
        if (!function)
            qCWarning(lcMarketingWeb, "no web view: %s", qPrintable(module.errorString()));
        return function;
    }();
    return create;
}

} // namespace

QWidget* MarketingWebModule::createView(QWidget* parent)
{
    const CreateView create = createFunction();
    return create ? create(parent) : nullptr;
}

// Has no effect once createView has run.
void MarketingWebModule::setModuleFile(const QString& path) { moduleFile() = path; }

} // namespace vl::view
