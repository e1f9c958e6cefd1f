/*
 * Holds the selected file categories twice, as a bit mask and as flags on a shared rule, and
 * changes both together. A selection updates the mask, then the rule with its signal held back,
 * then tells the listeners unless an update bracket is open. The size estimator and the folder
 * tree are handed the same rule object, so it is never replaced, only its content. m_savedRule is
 * the copy that forceSave() renews and cancelModifications() restores.
 */
#include "model/SyncFileOptionModel.h"

#include "engine/SyncActionController.h"
#include "model/FileOptionTreeModel.h"
#include "model/ModelLazyFactory.h"
#include "model/SizeEstimatorModel.h"

namespace vl::model {

namespace {

using RuleSetter = void (SyncRule::*)(bool);

// A new category needs an entry in the table below; without one its bit stays in the mask and
// never reaches the rule.
struct CategoryFlag {
    int bit;
    RuleSetter setter;
};

// Mask bit to rule flag, in the order a whole mask is written to the rule.
const CategoryFlag kCategories[] = {
    { SyncFileOptionModel::FT_ALL_FILES, &SyncRule::setAllFilesSelected },
    { SyncFileOptionModel::FT_DOCUMENT, &SyncRule::setDocSelected },
    { SyncFileOptionModel::FT_SPREADSHEET, &SyncRule::setSpreadSheetSelected },
    { SyncFileOptionModel::FT_PRESENTATION, &SyncRule::setPresentationSelected },
    { SyncFileOptionModel::FT_PICTURE, &SyncRule::setPhotosSelected },
    { SyncFileOptionModel::FT_MUSIC, &SyncRule::setMusicSelected },
    { SyncFileOptionModel::FT_VIDEO, &SyncRule::setVideoSelected },
    { SyncFileOptionModel::FT_ARCHIVE, &SyncRule::setArchiveSelected },
};

} // namespace

SyncFileOptionModel::SyncFileOptionModel()
    : m_rule(QSharedPointer<SyncRule>::create(LOCAL, FILE))
    , m_actionController(vl::core::SyncActionController::getInstance())
{
    // Gives cancelModifications() a state to return to before the first forceSave().
    m_savedRule = *m_rule;
    ModelLazyFactory::getSizeEstimatorModel()->addSyncRule(m_rule);
}

SyncFileOptionModel::~SyncFileOptionModel() = default;

Qt::CheckState SyncFileOptionModel::groupState(int group) const
{
    // For FT_OFFICE (0x7), a mask of 0x3 leaves 0x3 and reads as partial, 0x7 reads as checked,
    // and 0x8 leaves 0 and reads as unchecked.
    const int bits = m_fileType & (group | FT_ALL_FILES);
    if (bits == 0)
        return Qt::Unchecked;
    return bits == group ? Qt::Checked : Qt::PartiallyChecked;
}

void SyncFileOptionModel::storeBits(int bits, bool selected)
{
    if (selected)
        m_fileType |= bits;
    else
        m_fileType &= ~bits;
}

void SyncFileOptionModel::setRuleCategories(int bits, bool selected)
{
    m_rule->desactiveChangeSignalEmission();
    for (const auto& category : kCategories) {
        if (bits & category.bit)
            (m_rule.data()->*category.setter)(selected);
    }
    m_rule->reactivateChangeSignalEmission(true);
}

void SyncFileOptionModel::announceFileTypeChange()
{
    // Inside beginUpdate()/endUpdate() neither signal is sent; the outermost endUpdate() sends
    // signal_modelUpdated() alone, so SFOM_FILE_TYPE is not announced for those changes.
    if (m_updating)
        return;
    emit signal_modelChanged(SFOM_FILE_TYPE);
    emit signal_modelUpdated();
}

void SyncFileOptionModel::selectCategories(int bits, bool selected)
{
    // The mask goes first, so a listener woken by the rule's own change signal already reads the
    // new getFileType().
    storeBits(bits, selected);
    setRuleCategories(bits, selected);
    announceFileTypeChange();
}

void SyncFileOptionModel::selectAllFiles(bool selected) { selectCategories(FT_ALL_FILES, selected); }

void SyncFileOptionModel::selectDocumentFiles(bool selected) { selectCategories(FT_DOCUMENT, selected); }

void SyncFileOptionModel::selectSpreadSheetFiles(bool selected) { selectCategories(FT_SPREADSHEET, selected); }

void SyncFileOptionModel::selectPresentationFiles(bool selected) { selectCategories(FT_PRESENTATION, selected); }

void SyncFileOptionModel::selectPictureFiles(bool selected) { selectCategories(FT_PICTURE, selected); }

void SyncFileOptionModel::selectMusiqueFiles(bool selected) { selectCategories(FT_MUSIC, selected); }

void SyncFileOptionModel::selectVideoFiles(bool selected) { selectCategories(FT_VIDEO, selected); }

void SyncFileOptionModel::selectArchiveFiles(bool selected) { selectCategories(FT_ARCHIVE, selected); }

void SyncFileOptionModel::selectOfficeFiles(bool selected) { selectCategories(FT_OFFICE, selected); }

void SyncFileOptionModel::selectMediaFiles(bool selected) { selectCategories(FT_MEDIA, selected); }

void SyncFileOptionModel::setFileType(int mask)
{
    m_fileType = mask;
    m_rule->desactiveChangeSignalEmission();
    // Unlike setRuleCategories(), this writes every flag, clearing those whose bit is absent: 0x9
    // sets documents and pictures and turns the other six off.
    for (const auto& category : kCategories)
        (m_rule.data()->*category.setter)(mask & category.bit);
    m_rule->reactivateChangeSignalEmission(true);
    announceFileTypeChange();
}

void SyncFileOptionModel::beginUpdate()
{
    m_updating = true;
    ++m_updateDepth;
}

void SyncFileOptionModel::endUpdate()
{
    // Brackets nest, and only the last one to close announces. An unmatched call takes the depth
    // to -1, which is put back to 0 below.
    if (--m_updateDepth > 0)
        return;
    m_updateDepth = 0;
    m_updating = false;
    emit signal_modelUpdated();
}

void SyncFileOptionModel::setTreeModel(QSharedPointer<FileOptionTreeModel> tree)
{
    m_tree = std::move(tree);
    if (m_tree)
        m_tree->setSyncrule(m_rule);
}

void SyncFileOptionModel::stopAction()
{
    if (m_tree)
        m_tree->stopAction();
}

bool SyncFileOptionModel::initializeData()
{
    m_actionController->retrieveSelectedFileTypes(this);
    // The folders are half of the options: without their tree nothing is initialised.
    if (!m_tree)
        return false;
    // Initialised once the tree has built its roots; later tree actions say nothing.
    connect(m_tree.data(), &AbstractTreeModel::signal_actionEnded, this, &SyncFileOptionModel::slot_initDone,
        Qt::UniqueConnection);
    // The connection is made before this call, so an end signalled during it is not missed.
    m_tree->InitAllFolderDisplay();
    return true;
}

void SyncFileOptionModel::slot_initDone()
{
    // Disconnecting before the signal lets a listener call initializeData() again without losing
    // its new connection.
    if (m_tree)
        disconnect(m_tree.data(), &AbstractTreeModel::signal_actionEnded, this, &SyncFileOptionModel::slot_initDone);
    emit signal_modelInitialized();
}

void SyncFileOptionModel::forceSave()
{
    emit signal_modelChanged(SFOM_SAVE);
    // Copied after the announcement, so changes a directly connected listener makes to the rule
    // are part of the saved state.
    m_savedRule = *m_rule;
}

void SyncFileOptionModel::cancelModifications()
{
    emit signal_modelChanged(SFOM_CANCEL);
    // The tree and the size estimator hold this very rule: restore its content, not the pointer.
    *m_rule = m_savedRule;
    // m_savedRule does not hold the mask, so the categories are requested again. The tree is
    // refreshed last, once its rule has its old content back.
    m_actionController->retrieveSelectedFileTypes(this);
    if (m_tree)
        m_tree->refreshFolder(nullptr);
}

} // namespace vl::model
