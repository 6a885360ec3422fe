#version 120
// The position through parameter 35 (sWorldViewProjectionMatrix) as four rows, texture
// coordinates from stream 1.
uniform vec4 p23[4];
attribute vec4 a0;
attribute vec4 a1;
varying vec2 uv;
void main()
{
    gl_Position = a0.x * p23[0] + a0.y * p23[1] + a0.z * p23[2] + a0.w * p23[3];
    uv = a1.xy;
}
