#pragma once

#include "core/AbstractBranding.h"
#include "core/BrandingSingleton.h"

#include <QSharedPointer>

namespace vl::test {

// A branding whose line, personality and languages a test chooses.
class TestBranding : public vl::branding::AbstractBranding
{
public:
    ProductLine line = PRODUCT_LINE_BACKUP;
    bool desktop = false;
    QMap<int, QString> languages;
    bool manager = false;

    ProductLine getProductLine() const override { return line; }
    bool isBackupDesktop() const override { return desktop; }
    QMap<int, QString> supportedLanguage() const override { return languages; }
    bool useBackupManager() override { return manager; }
};

// Installs a fresh test branding as the process-wide one and returns it.
inline QSharedPointer<TestBranding> installTestBranding()
{
    auto branding = QSharedPointer<TestBranding>::create();
    vl::branding::BrandingSingleton::setBranding(branding);
    return branding;
}

} // namespace vl::test
