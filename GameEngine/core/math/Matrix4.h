#pragma once
// 4x4 float matrix for row vectors: element (r, c) is m[r][c], rows 0-2 are
// the images of the x, y and z axes, row 3 the translation.  A * B applies A
// first.  Projections give depth 0 to 1.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Matrix4 {
public:
    float m[4][4]{};

    Matrix4& Identity();

    bool operator==(const Matrix4& o) const;

    Matrix4 operator*(const Matrix4& o) const;
    Matrix4& operator*=(const Matrix4& o)
    {
        *this = *this * o;
        return *this;
    }

    // Adjugate over determinant; the identity when the determinant is exactly 0.
    Matrix4 GetInverse() const;
};

// Row vector times matrix.
inline Vector4 operator*(const Vector4& v, const Matrix4& M)
{
    Vector4 r;
    r.x = ((v.x * M.m[0][0] + v.y * M.m[1][0]) + v.z * M.m[2][0]) + v.w * M.m[3][0];
    r.y = ((v.x * M.m[0][1] + v.y * M.m[1][1]) + v.z * M.m[2][1]) + v.w * M.m[3][1];
    r.z = ((v.x * M.m[0][2] + v.y * M.m[1][2]) + v.z * M.m[2][2]) + v.w * M.m[3][2];
    r.w = ((v.x * M.m[0][3] + v.y * M.m[1][3]) + v.z * M.m[2][3]) + v.w * M.m[3][3];
    return r;
}

void MatrixScaling(Matrix4* out, float s);
void MatrixScaling(Matrix4* out, float sx, float sy, float sz);
void MatrixTranslation(Matrix4* out, const Vector3& t);
// Turns a point as operator*(Vector3, Quaternion) does; q is not normalized.
void MatrixRotation(Matrix4* out, const Quaternion& q);
// Scale, then rotate, then translate.
void MatrixTransformation(Matrix4* out, float scale, const Quaternion& rot, const Vector3& trans);
void MatrixTransformation(Matrix4* out, const Vector3& scale, const Quaternion& rot, const Vector3& trans);

void MatrixOrthographicOffCenterLH(Matrix4* out, float l, float r, float b, float t, float zn, float zf);
void MatrixOrthographicOffCenterRH(Matrix4* out, float l, float r, float b, float t, float zn, float zf);
// w and h: size of the view volume at the near plane.
void MatrixPerspectiveRH(Matrix4* out, float w, float h, float zn, float zf);
// fovy: vertical field of view in radians.
void MatrixPerspectiveFovRH(Matrix4* out, float fovy, float aspect, float zn, float zf);
// View matrix looking along +z of the camera.
void MatrixLookDirectionLH(Matrix4* out, const Vector3& eye, const Vector3& dir, const Vector3& up);
// View matrix looking from eye towards at, along the camera's -z.
void MatrixLookAtRH(Matrix4* out, const Vector3& eye, const Vector3& at, const Vector3& up);
