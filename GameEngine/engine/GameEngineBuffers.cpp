// The calling thread's scratch buffers, forwarded to its thread record.

#include "core/thread/Thread.h"
#include "engine/GameEngine.h"

// Each of these forwards to the calling thread's buffer through the Thread static of the same
// role.
char* GameEngine::LockTempBuffer() { return Thread::LockTempBuffer(); }

void GameEngine::ReleaseTempBuffer() { Thread::ReleaseTempBuffer(); }

bool GameEngine::IsTempBufferLocked() { return Thread::IsTempBufferLocked(); }

// Note the name difference: this maps to Thread::ExistsTempBuffer.
bool GameEngine::ExistTempBuffer() { return Thread::ExistsTempBuffer(); }

// Returns the buffer's start as given by Thread::GetTempBuffer, without locking it.
char* GameEngine::GetTempBufferPointer() { return Thread::GetTempBuffer(); }

int GameEngine::GetTempBufferSize() { return Thread::GetTempBufferSize(); }

int GameEngine::GetTempBufferMarker() { return Thread::GetTempBufferMarker(); }

void GameEngine::SetTempBufferMarker(int marker) { Thread::SetTempBufferMarker(marker); }

// Null results follow the header's rules for a locked buffer or a block that does not fit.
void* GameEngine::AllocTempBuffer(int size) { return Thread::AllocTempBuffer(size); }

int GameEngine::GetFastBufferMarker() { return Thread::GetFastBufferMarker(); }

void GameEngine::SetFastBufferMarker(int marker) { Thread::SetFastBufferMarker(marker); }

void* GameEngine::AllocFastBuffer(int size) { return Thread::AllocFastBuffer(size); }
