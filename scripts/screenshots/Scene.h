#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// One window in one state. make() builds it; the renderer shows and grabs it.
struct Scene {
    QString className;
    QString state;
    std::function<std::unique_ptr<QWidget>()> make;
};

// The shared widgets that other windows embed (size estimate, busy
// animations, folder tree, calendar) and the download and run log dialogs,
// on folders and runs of the stand-in engine.
QList<Scene> widgetScenes();
