#pragma once
// Primitive modes of recorded draws (render instances, the device's primitive counts).

enum ZqPrimitiveMode {
    ePrimitivePoints = 1,
    ePrimitiveLines = 2,
    ePrimitiveLineStrip = 3,
    ePrimitiveTriangles = 4,
    ePrimitiveTriangleStrip = 5,
    ePrimitiveTriangleFan = 6,
};
