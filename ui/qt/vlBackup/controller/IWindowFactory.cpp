/*
 * Keeps the installed window factory in one static shared pointer and supplies the two default
 * bodies that an implementation may override: no marketing campaign, and Qt's own folder chooser.
 */
#include "controller/IWindowFactory.h"

#include "controller/IMarketingCampaign.h"

#include <QFileDialog>

namespace vl::controller {

QSharedPointer<IWindowFactory> IWindowFactory::instance_;

QSharedPointer<IWindowFactory> IWindowFactory::getInstance() { return instance_; }

QSharedPointer<IMarketingCampaign> IWindowFactory::createMarketingCampaign() { return {}; }

QString IWindowFactory::getExistingDirectory(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
}

void IWindowFactory::setInstance(QSharedPointer<IWindowFactory> factory) { instance_ = std::move(factory); }

} // namespace vl::controller
