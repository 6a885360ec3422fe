#pragma once
// Meta operations of the built-in value types (bool, the integers, float,
// double, String): the leaves of every streamed, digested, compared or
// converted object. The type registry runs the installers at start-up, before
// any other class is described, so these handlers are the first installed.

namespace Meta {

void MetaSerialize_InitializeIntrinsics();
void MetaToString_InitializeIntrinsics();
void MetaFromString_InitializeIntrinsics();
void MetaEquivalence_InitializeIntrinsics();
void MetaObjectState_InitializeIntrinsics();
void MetaConvertFrom_InitializeIntrinsics();
void MetaComparison_InitializeIntrinsics();
void MetaArithmetic_InitializeIntrinsics();
void MetaInterpolate_InitializeIntrinsics();
void MetaMouseWheel_InitializeIntrinsics();

// All of the above, in that order.
void InitializeIntrinsics();

}  // namespace Meta
