/*
 * Preselects photos alone among the six file kinds set here and turns live backup on, then calls
 * updateOptions once all the choices are in place.
 */
#include "core/DudodoZudevBranding.h"

#include "model/BackupOptionsModel.h"

namespace vl::branding {

void DudodoZudevBranding::applyBrandingSpecificOptions(QSharedPointer<vl::model::BackupOptionsModel> options) const
{
    options->selectDocumentFiles(false);
    options->selectPresentationFiles(false);
    options->selectSpreadSheetFiles(false);
    options->selectMusiqueFiles(false);
    options->selectVideoFiles(false);
    options->selectPhotosFiles(true);
    options->setLiveBackup(true);
    options->updateOptions();
}

} // namespace vl::branding
