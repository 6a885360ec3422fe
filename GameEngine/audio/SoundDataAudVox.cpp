#include "audio/SoundDataImpl.h"

// The header classes of "aud" and "vox" files are not read yet: without a header neither kind
// makes a sound, as when a header does not load.

SoundDataVoxImpl* SoundDataVoxImpl::spVoxStreamGettingCreated = nullptr;

void SoundDataAudImpl::Initialize() {}
void SoundDataAudImpl::Shutdown() {}
SoundDataAudImpl::~SoundDataAudImpl() = default;
void SoundDataAudImpl::Open(const String&, const Flags&) { ClearFMODSound(); }

void SoundDataVoxImpl::Initialize() {}
void SoundDataVoxImpl::Shutdown() {}
SoundDataVoxImpl::~SoundDataVoxImpl() = default;
void SoundDataVoxImpl::Open(const String&, const Flags&) { ClearFMODSound(); }
float SoundDataVoxImpl::GetLength() { return 0.0f; }
