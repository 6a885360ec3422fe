!!ARBfp1.0
# Diffuse texture times (ambient + up to three lights): the directional light (colour env[1], the
# direction towards it env[2]) and two point lights (colour env[3] and env[5], position env[4] and
# env[6]), each lambertian on the normalised normal, no fall-off; all in the object's own space.
# Alpha is the texel's.
PARAM ambient = program.env[0];
PARAM dirColor = program.env[1];
PARAM dirDirection = program.env[2];
PARAM color0 = program.env[3];
PARAM position0 = program.env[4];
PARAM color1 = program.env[5];
PARAM position1 = program.env[6];
TEMP texel, n, l, light, d;
TEX texel, fragment.texcoord[0], texture[0], 2D;
DP3 d.x, fragment.texcoord[1], fragment.texcoord[1];
RSQ d.x, d.x;
MUL n.xyz, fragment.texcoord[1], d.x;
MOV light, ambient;
DP3_SAT d.x, n, dirDirection;
MAD light.xyz, dirColor, d.x, light;
SUB l.xyz, position0, fragment.texcoord[2];
DP3 d.y, l, l;
RSQ d.y, d.y;
MUL l.xyz, l, d.y;
DP3_SAT d.x, n, l;
MAD light.xyz, color0, d.x, light;
SUB l.xyz, position1, fragment.texcoord[2];
DP3 d.y, l, l;
RSQ d.y, d.y;
MUL l.xyz, l, d.y;
DP3_SAT d.x, n, l;
MAD light.xyz, color1, d.x, light;
MUL result.color.xyz, texel, light;
MOV result.color.w, texel.w;
END
