#pragma once
// Files of the file system in the shape of the platform's buffered stream calls, for
// the zip reader.  A name opened for reading is looked up by its file name alone.

#include "resources/files/FileInterface.h"

FileInterface* wk_fopen(const char* name, const char* mode);
int wk_fread(void* buffer, int size, int count, FileInterface* file);  // answers bytes, not items
int wk_fwrite(const void* data, int size, int count, FileInterface* file);
int wk_fseek(FileInterface* file, int offset, int origin);  // always 0
int wk_ftell(FileInterface* file);
int wk_fclose(FileInterface* file);  // 1 when the close succeeded
