/*
 * Gives stored callables their base behaviour: no bound object, equality only by identity, no
 * argument classes, and Call overloads that do nothing. A subclass overrides only what it
 * supports. Also holds the shared argument check, which refuses a value of a different class and
 * logs it.
 */
#include "meta/props/FunctionBase.h"

#include "core/debug/ConsoleBase.h"

FunctionBase::~FunctionBase() {}

void* FunctionBase::GetMethodObj() const { return nullptr; }

bool FunctionBase::Equals(const FunctionBase& other) const { return this == &other; }

MetaClassDescription* FunctionBase::GetArg1MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg2MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg3MetaClassDescription() const { return nullptr; }
MetaClassDescription* FunctionBase::GetArg4MetaClassDescription() const { return nullptr; }

void FunctionBase::ResetMethodObjectPointer(void*) {}

bool FunctionBase::AcceptsArgument(const MetaClassDescription* given, const MetaClassDescription* wanted)
{
    // A null on either side leaves nothing to compare, so the value passes. Only two known,
    // different descriptions are refused, and then the console line names both.
    if (!given || !wanted || given == wanted)
        return true;
    ReportIgnoredArgument(given, wanted->GetToolDescriptionName().c_str());
    return false;
}

void FunctionBase::ReportIgnoredArgument(const MetaClassDescription* given, const char* wantedName)
{
    // `given` may be null when this is called directly, so an empty name is printed in its place.
    ConsoleBase::Log(0) << "Callback: a value of class \"" << (given ? given->GetToolDescriptionName() : String())
                        << "\" where \"" << wantedName << "\" belongs is ignored.\n";
}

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
