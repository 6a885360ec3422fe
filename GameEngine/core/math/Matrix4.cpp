/*
 * Implements the row-vector Matrix4: identity, exact comparison, product and adjugate inverse,
 * plus builders for scaling, translation, quaternion rotation, their combination, orthographic and
 * perspective projection, and view matrices. Each builder writes through out and either resets it
 * first with Identity or Matrix4() or sets all sixteen elements, so nothing of the old contents
 * survives. MatrixTransformation composes scale and rotation with operator*, relying on A * B
 * applying A first, and then adds the translation to row 3.
 */
#include "core/math/Matrix4.h"

Matrix4& Matrix4::Identity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
    return *this;
}

// The comparison is exact; 0 and -0 compare equal, and a NaN element makes matrices unequal.
bool Matrix4::operator==(const Matrix4& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != o.m[r][c])
                return false;
    return true;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const
{
    Matrix4 p;
    // The parentheses make the four products add left to right, the same grouping as the Vector4
    // product.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            p.m[i][j] = ((m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j]) + m[i][2] * o.m[2][j]) + m[i][3] * o.m[3][j];
    return p;
}

Matrix4 Matrix4::GetInverse() const
{
    const float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];
    const float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];
    const float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];
    const float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];

    // 2x2 minors of the top two rows (s) and of the bottom two rows (c).
    const float s0 = a00 * a11 - a10 * a01, s1 = a00 * a12 - a10 * a02, s2 = a00 * a13 - a10 * a03;
    const float s3 = a01 * a12 - a11 * a02, s4 = a01 * a13 - a11 * a03, s5 = a02 * a13 - a12 * a03;
    const float c5 = a22 * a33 - a32 * a23, c4 = a21 * a33 - a31 * a23, c3 = a21 * a32 - a31 * a22;
    const float c2 = a20 * a33 - a30 * a23, c1 = a20 * a32 - a30 * a22, c0 = a20 * a31 - a30 * a21;

    // Laplace expansion over the top two rows pairs each top minor with the complementary bottom
    // minor.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    Matrix4 inv;
    // Only an exact zero is caught; a tiny nonzero determinant still goes through the division.
    if (det == 0.0f) {
        inv.Identity();
        return inv;
    }

    // Adjugate: the transposed cofactors.
    const float adj[4][4] = {
        {a11 * c5 - a12 * c4 + a13 * c3, -a01 * c5 + a02 * c4 - a03 * c3, a31 * s5 - a32 * s4 + a33 * s3,
         -a21 * s5 + a22 * s4 - a23 * s3},
        {-a10 * c5 + a12 * c2 - a13 * c1, a00 * c5 - a02 * c2 + a03 * c1, -a30 * s5 + a32 * s2 - a33 * s1,
         a20 * s5 - a22 * s2 + a23 * s1},
        {a10 * c4 - a11 * c2 + a13 * c0, -a00 * c4 + a01 * c2 - a03 * c0, a30 * s4 - a31 * s2 + a33 * s0,
         -a20 * s4 + a21 * s2 - a23 * s0},
        {-a10 * c3 + a11 * c1 - a12 * c0, a00 * c3 - a01 * c1 + a02 * c0, -a30 * s3 + a31 * s1 - a32 * s0,
         a20 * s3 - a21 * s1 + a22 * s0},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv.m[r][c] = adj[r][c] / det;
    return inv;
}

void MatrixScaling(Matrix4* out, float s) { MatrixScaling(out, s, s, s); }

void MatrixScaling(Matrix4* out, float sx, float sy, float sz)
{
    out->Identity();
    out->m[0][0] = sx;
    out->m[1][1] = sy;
    out->m[2][2] = sz;
}

void MatrixTranslation(Matrix4* out, const Vector3& t)
{
    out->Identity();
    // Translation goes in row 3 because a point is the row (x, y, z, 1), whose w of 1 picks up
    // this row.
    out->m[3][0] = t.x;
    out->m[3][1] = t.y;
    out->m[3][2] = t.z;
}

void MatrixRotation(Matrix4* out, const Quaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float(*m)[4] = out->m;
    // The rows are the images of the axes: q = (0, 0, sin 45°, cos 45°) gives row 0 = (0, 1, 0),
    // turning x onto y.
    m[0][0] = 1.0f - 2.0f * yy - 2.0f * zz;
    m[0][1] = 2.0f * xy + 2.0f * wz;
    m[0][2] = 2.0f * xz - 2.0f * wy;
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * xy - 2.0f * wz;
    m[1][1] = 1.0f - 2.0f * xx - 2.0f * zz;
    m[1][2] = 2.0f * yz + 2.0f * wx;
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * xz + 2.0f * wy;
    m[2][1] = 2.0f * yz - 2.0f * wx;
    m[2][2] = 1.0f - 2.0f * xx - 2.0f * yy;
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void MatrixTransformation(Matrix4* out, float scale, const Quaternion& rot, const Vector3& trans)
{
    MatrixTransformation(out, Vector3(scale, scale, scale), rot, trans);
}

void MatrixTransformation(Matrix4* out, const Vector3& scale, const Quaternion& rot, const Vector3& trans)
{
    Matrix4 s, r;
    MatrixScaling(&s, scale.x, scale.y, scale.z);
    MatrixRotation(&r, rot);
    *out = s * r;
    out->m[3][0] += trans.x;
    out->m[3][1] += trans.y;
    out->m[3][2] += trans.z;
}

void MatrixOrthographicOffCenterLH(Matrix4* out, float l, float r, float b, float t, float zn, float zf)
{
    *out = Matrix4();
    // This maps l..r onto -1..1: with l = 0 and r = 10, x = 10 gives 0.2 * 10 - 1 = 1.
    out->m[0][0] = 2.0f / (r - l);
    out->m[1][1] = 2.0f / (t - b);
    // Depth maps zn..zf onto 0..1: z = zn gives (zn - zn) / (zf - zn) = 0.
    out->m[2][2] = 1.0f / (zf - zn);
    out->m[3][0] = -(l + r) / (r - l);
    out->m[3][1] = -(t + b) / (t - b);
    out->m[3][2] = -zn / (zf - zn);
    out->m[3][3] = 1.0f;
}

void MatrixOrthographicOffCenterRH(Matrix4* out, float l, float r, float b, float t, float zn, float zf)
{
    MatrixOrthographicOffCenterLH(out, l, r, b, t, zn, zf);
    // The right-handed view looks down -z, so the depth terms flip sign: z = -zn gives 0 and z =
    // -zf gives 1.
    out->m[2][2] = 1.0f / (zn - zf);
    out->m[3][2] = zn / (zn - zf);
}

void MatrixPerspectiveRH(Matrix4* out, float w, float h, float zn, float zf)
{
    *out = Matrix4();
    out->m[0][0] = 2.0f * zn / w;
    out->m[1][1] = 2.0f * zn / h;
    // With w = -z, depth is 0 at z = -zn, and at z = -zf the row gives zf, which divided by w = zf
    // is 1.
    out->m[2][2] = zf / (zn - zf);
    out->m[2][3] = -1.0f;
    out->m[3][2] = zn * zf / (zn - zf);
}

void MatrixPerspectiveFovRH(Matrix4* out, float fovy, float aspect, float zn, float zf)
{
    // s is the cotangent of half the field of view, computed in double and narrowed; fovy = pi/2
    // gives s = 1.
    const float s = 1.0f / float(tan(double(fovy / 2.0f)));
    *out = Matrix4();
    // With aspect 2, the horizontal scale is half the vertical one.
    out->m[0][0] = s / aspect;
    out->m[1][1] = s;
    out->m[2][2] = zf / (zn - zf);
    out->m[2][3] = -1.0f;
    out->m[3][2] = zn * zf / (zn - zf);
}

void MatrixLookDirectionLH(Matrix4* out, const Vector3& eye, const Vector3& dir, const Vector3& up)
{
    // This builds an orthonormal camera basis: z along dir, x across up and z, and y completing
    // the set; when up is parallel to dir, the cross product for x is zero.
    Vector3 z = dir;
    z.Normalize(1.0f);
    Vector3 x = Cross(up, z);
    x.Normalize(1.0f);
    const Vector3 y = Cross(z, x);
    float(*m)[4] = out->m;
    // The basis goes in as columns, the transpose of the camera's rotation, which inverts that
    // rotation because the basis is orthonormal.
    m[0][0] = x.x;
    m[0][1] = y.x;
    m[0][2] = z.x;
    m[0][3] = 0.0f;
    m[1][0] = x.y;
    m[1][1] = y.y;
    m[1][2] = z.y;
    m[1][3] = 0.0f;
    m[2][0] = x.z;
    m[2][1] = y.z;
    m[2][2] = z.z;
    m[2][3] = 0.0f;
    // Row 3 is minus the eye expressed in camera axes, so the eye itself maps to the origin.
    m[3][0] = -Dot(x, eye);
    m[3][1] = -Dot(y, eye);
    m[3][2] = -Dot(z, eye);
    m[3][3] = 1.0f;
}

void MatrixLookAtRH(Matrix4* out, const Vector3& eye, const Vector3& at, const Vector3& up)
{
    // eye - at points backwards, so the LH builder's +z is this camera's -z, and the view runs
    // from eye towards at.
    MatrixLookDirectionLH(out, eye, eye - at, up);
}
