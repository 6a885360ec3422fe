#include "meta/props/FunctionBase.h"

FunctionBase::~FunctionBase() {}

void* FunctionBase::GetMethodObj() const { return nullptr; }

bool FunctionBase::Equals(const FunctionBase& other) const { return this == &other; }

MetaClassDescription* FunctionBase::GetArg1MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg2MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg3MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg4MetaClassDescription() const { return nullptr; }

void FunctionBase::ResetMethodObjectPointer(void*) {}

void FunctionBase::Call(void*, const MetaClassDescription*) const {}

void FunctionBase::Call(void*, const MetaClassDescription*, void*, const MetaClassDescription*) const {}

void FunctionBase::Call(void*, const MetaClassDescription*, void*, const MetaClassDescription*, void*,
                        const MetaClassDescription*) const
{
}

void FunctionBase::Call(void*, const MetaClassDescription*, void*, const MetaClassDescription*, void*,
                        const MetaClassDescription*, void*, const MetaClassDescription*) const
{
}
