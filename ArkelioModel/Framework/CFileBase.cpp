/*
 * Works out the bytes left by seeking to the end and then back to the old position.
 */
#include "ArkelioModel/Framework/CFileBase.h"

namespace QuibFiles {

long long CFileBase::GetSizeLeft()
{
    const long long position = GetCurrentPosition();
    const long long end = Seek(0, 2);
    Seek(position, 0);
    return end - position;
}

} // namespace QuibFiles
