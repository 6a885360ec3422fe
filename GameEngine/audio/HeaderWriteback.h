#pragma once
// Writing a changed header back in front of the audio of an "aud" or "vox" file: the bytes after
// the old header are kept, and the new header and those bytes are written as one new file, which
// replaces the old one only once it is complete, so a failure at any point leaves the old file as
// it was. The new file takes the access mode `modeOf` (a file name) has now.

#include "core/text/String.h"

class MetaClassDescription;

// `object` of class `desc` was read from `fileName`, its audio starting at `dataOffset`. On
// success dataOffset is where the audio now starts; on failure a console line says why.
bool WriteBackSoundHeader(void* object, const MetaClassDescription* desc, const String& fileName, int& dataOffset,
                          const String& modeOf);
