/*
 * Tests two small models that pass on or remember update state. The download model turns each call
 * into one signal with the same values, which the spies record; the sync model holds a flag that
 * goes up at any call of its slot and has to stay up.
 */
#include "model/DownloadUpdateModel.h"
#include "model/NeedSyncModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vl::model;

TEST(DownloadUpdateModel, RelaysValuesUnchanged)
{
    DownloadUpdateModel model;
    QSignalSpy progress(&model, &DownloadUpdateModel::signal_downloadProgress);
    QSignalSpy done(&model, &DownloadUpdateModel::signal_downloadDone);

    model.setNewProgression(10, 5, 50, 2, 3);
    model.sendSignalDownloadDone(QString());

    ASSERT_EQ(progress.count(), 1);
    // The recorded arguments keep the order of the call, so swapped values would show.
    const QList<QVariant>& values = progress.at(0);
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(values.at(0).toULongLong(), 10u);
    EXPECT_EQ(values.at(1).toULongLong(), 5u);
    EXPECT_EQ(values.at(2).toInt(), 50);
    EXPECT_EQ(values.at(3).toULongLong(), 2u);
    EXPECT_EQ(values.at(4).toULongLong(), 3u);
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.at(0).at(0).toString().isEmpty());
}

TEST(NeedSyncModel, RaisedByAnyChangeAndNeverLowered)
{
    NeedSyncModel model;
    EXPECT_FALSE(model.isSyncNeeded());
    // The argument is not taken as the new state: 0 raises the flag as well.
    model.slot_setSyncNeeded(0);
    EXPECT_TRUE(model.isSyncNeeded());
    model.slot_setSyncNeeded();
    EXPECT_TRUE(model.isSyncNeeded());
}
