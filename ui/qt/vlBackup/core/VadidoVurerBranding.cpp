/*
 * Presets a music-only selection with live backup on.
 */
#include "core/VadidoVurerBranding.h"

#include "model/BackupOptionsModel.h"

namespace vl::branding {

void VadidoVurerBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    // The parent's version is not called, as it would select all files; each category is therefore
    // set explicitly.
    options->selectDocumentFiles(false);
    options->selectPresentationFiles(false);
    options->selectSpreadSheetFiles(false);
    options->selectPhotosFiles(false);
    options->selectVideoFiles(false);
    options->selectMusiqueFiles(true);
    options->setLiveBackup(true);
    options->updateOptions();
}

} // namespace vl::branding
