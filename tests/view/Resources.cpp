/*
 * Registers three Qt resource collections; Q_INIT_RESOURCE has to be used outside any namespace.
 */
#include "ViewFixture.h"

#include <QtGlobal>

void registerViewResources()
{
    Q_INIT_RESOURCE(backup);
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(styleSheets);
}
