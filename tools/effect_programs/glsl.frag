#version 120
// The texel of parameter 60 (sDiffuseMap) times parameter 102 (sMaterialDiffuseColor).
uniform sampler2D p3c;
uniform vec4 p66;
varying vec2 uv;
void main()
{
    gl_FragColor = texture2D(p3c, uv) * p66;
}
