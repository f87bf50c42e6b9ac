#!/usr/bin/env python3
# Writes svg/skin.svg: the frame, the seeded star field, rivets and sockets are laid out here
# because they are many and placed by rule. The SVG is what the build renders; run this again
# after changing the layout, then look at the preview (cmake --build BUILD --target art_preview).
import os
import random, math
random.seed(7)
W,H=1151,711
out=[]
def o(s): out.append(s)
o(f'''<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="{W}" height="{H}" viewBox="0 0 {W} {H}">
  <!-- Main window skin. Everything outside the painted frame is left transparent and becomes the
       key colour. Fixed places (window pixels): news panel 172,160-888,595 (flat slate, with the
       parchment status backdrop at 262,521 under the page); status line 262,621 and bars 262,645 / 262,670
       (513 x 17) on the lower plate; sockets under the buttons: close 881,140, start 888,449,
       community 857,590, settings 956,613, file check 1054,590. -->
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0.3" y2="1">
      <stop offset="0" stop-color="#070a1a"/>
      <stop offset="0.55" stop-color="#0d0f2a"/>
      <stop offset="1" stop-color="#1a1238"/>
    </linearGradient>
    <linearGradient id="bronze" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#5b4a3a"/>
      <stop offset="0.18" stop-color="#3b3029"/>
      <stop offset="0.5" stop-color="#2a2624"/>
      <stop offset="0.82" stop-color="#221d1a"/>
      <stop offset="1" stop-color="#3d3026"/>
    </linearGradient>
    <linearGradient id="steel" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3e4350"/>
      <stop offset="0.5" stop-color="#262a33"/>
      <stop offset="1" stop-color="#1a1c22"/>
    </linearGradient>
    <linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f7e3a4"/>
      <stop offset="0.45" stop-color="#c99b48"/>
      <stop offset="1" stop-color="#6e4d1f"/>
    </linearGradient>
    <linearGradient id="gold-h" gradientUnits="userSpaceOnUse" x1="380" y1="0" x2="686" y2="0">
      <stop offset="0" stop-color="#6e4d1f" stop-opacity="0"/>
      <stop offset="0.4" stop-color="#f2d98f"/>
      <stop offset="0.6" stop-color="#f2d98f"/>
      <stop offset="1" stop-color="#6e4d1f" stop-opacity="0"/>
    </linearGradient>
    <linearGradient id="title" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#fff4cf"/>
      <stop offset="0.5" stop-color="#f0c866"/>
      <stop offset="0.55" stop-color="#c48f34"/>
      <stop offset="1" stop-color="#f3d486"/>
    </linearGradient>
    <radialGradient id="moonglow" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#b9c8ff" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#b9c8ff" stop-opacity="0"/>
    </radialGradient>
    <radialGradient id="medal" cx="0.5" cy="0.38" r="0.62">
      <stop offset="0" stop-color="#2b3566"/>
      <stop offset="0.7" stop-color="#121735"/>
      <stop offset="1" stop-color="#0a0c1c"/>
    </radialGradient>
    <radialGradient id="socket" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#05060c"/>
      <stop offset="0.8" stop-color="#0d0f18"/>
      <stop offset="1" stop-color="#2a2a30"/>
    </radialGradient>
    <radialGradient id="start-glow" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#7a8cff" stop-opacity="0.55"/>
      <stop offset="0.6" stop-color="#5a3cc8" stop-opacity="0.25"/>
      <stop offset="1" stop-color="#5a3cc8" stop-opacity="0"/>
    </radialGradient>
    <filter id="blur-big" x="-50%" y="-50%" width="200%" height="200%">
      <feGaussianBlur stdDeviation="38"/>
    </filter>
    <filter id="blur-small" x="-50%" y="-50%" width="200%" height="200%">
      <feGaussianBlur stdDeviation="3"/>
    </filter>
    <filter id="shadow" x="-10%" y="-10%" width="120%" height="130%">
      <feGaussianBlur in="SourceAlpha" stdDeviation="4"/>
      <feOffset dy="3" result="b"/>
      <feFlood flood-color="#000" flood-opacity="0.75"/>
      <feComposite in2="b" operator="in"/>
      <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>
    <clipPath id="inside"><path d="{{INSIDE}}"/></clipPath>
  </defs>
''')

def chamfer(x0,y0,x1,y1,c):
    return f"M{x0+c} {y0} H{x1-c} L{x1} {y0+c} V{y1-c} L{x1-c} {y1} H{x0+c} L{x0} {y1-c} V{y0+c} Z"

# Body and crest outline
BX0,BY0,BX1,BY1=100,96,1138,706
body=chamfer(BX0,BY0,BX1,BY1,30)
crest="M292 96 L326 54 Q420 46 466 34 Q504 24 530 2 Q556 24 594 34 Q640 46 734 54 L768 96 Z"
inside=chamfer(BX0+22,BY0+22,BX1-22,BY1-20,20)
out[0]=out[0].replace("{INSIDE}",inside)

# sockets under the round buttons and outer ornaments (drawn first, behind the body edge)
FIN=[(BX0+8,BY0+8,-0.7071,-0.7071),(BX1-14,BY0+4,0,-1),(BX0+4,BY1-14,-1,0)]
o('  <!-- Ornaments that stick out of the frame: corner finials and side fins. -->')
o('  <g fill="url(#bronze)" stroke="#0c0a08" stroke-width="2">')
for (x,y,dx,dy) in FIN:
    # spear-like finial pointing out of the corner
    px,py=x+dx*34,y+dy*34
    a=(x+dx*2+dy*14, y+dy*2-dx*14); b=(x+dx*2-dy*14, y+dy*2+dx*14)
    o(f'    <path d="M{a[0]} {a[1]} L{px} {py} L{b[0]} {b[1]} Z"/>')
o('  </g>')
o('  <g fill="url(#gold)" stroke="#2a1c0c" stroke-width="1">')
for (x,y,dx,dy) in FIN:
    px,py=x+dx*30,y+dy*30
    a=(x+dx*8+dy*6, y+dy*8-dx*6); b=(x+dx*8-dy*6, y+dy*8+dx*6)
    o(f'    <path d="M{a[0]} {a[1]} L{px} {py} L{b[0]} {b[1]} Z"/>')
o('  </g>')
# side fins, left and right, at mid height
for side in (-1,):
    x = BX0 if side<0 else BX1
    cy=330
    pts=[(x, cy-120),(x+side*26, cy-60),(x+side*40, cy),(x+side*26, cy+60),(x, cy+120)]
    d="M"+" L".join(f"{p[0]} {p[1]}" for p in pts)+" Z"
    o(f'  <path d="{d}" fill="url(#bronze)" stroke="#0c0a08" stroke-width="2"/>')
    pts=[(x+side*4, cy-80),(x+side*22, cy-36),(x+side*30, cy),(x+side*22, cy+36),(x+side*4, cy+80)]
    d="M"+" L".join(f"{p[0]} {p[1]}" for p in pts)
    o(f'  <path d="{d}" fill="none" stroke="url(#gold)" stroke-width="2"/>')
    o(f'  <circle cx="{x+side*22}" cy="{cy}" r="6" fill="#8fa6ff" stroke="url(#gold)" stroke-width="2.5"/>')

o('  <!-- Sockets of the round buttons at the lower right (they reach past the frame). -->')
for (cx,cy,r) in [(1006,661,50),(1104,635.5,48.5),(907,636,49)]:
    o(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#bronze)" stroke="#0c0a08" stroke-width="2"/>')

o('  <!-- The frame: bronze band, gold trim, rivets. -->')
o(f'  <path d="{body}" fill="url(#bronze)" stroke="#0c0a08" stroke-width="3"/>')
o(f'  <path d="{chamfer(BX0+5,BY0+5,BX1-5,BY1-5,27)}" fill="none" stroke="#8a6a3a" stroke-opacity="0.55" stroke-width="1.5"/>')
o(f'  <path d="{crest}" fill="url(#steel)" stroke="#0c0a08" stroke-width="3"/>')
o(f'  <path d="M300 96 L330 58 Q422 50 468 38 Q505 28 530 9 Q555 28 592 38 Q638 50 730 58 L760 96" fill="none" stroke="url(#gold)" stroke-width="2.5"/>')

# Night sky inside
o('  <!-- Night sky inside the frame: gradient, faint nebula, stars. -->')
o(f'  <path d="{inside}" fill="url(#sky)"/>')
o('  <g clip-path="url(#inside)">')
o('    <g filter="url(#blur-big)">')
for (cx,cy,rx,ry,col,op) in [(300,640,260,70,"#5b2f9c",0.55),(1000,250,150,190,"#2c3f9a",0.55),
                             (760,660,200,60,"#8a2f86",0.35),(150,300,60,200,"#3a2c8a",0.5),
                             (620,130,260,40,"#40389a",0.45),(1060,620,120,80,"#6a3cb8",0.4)]:
    o(f'      <ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{col}" fill-opacity="{op}"/>')
o('    </g>')
o('    <g fill="#ffffff">')
stars=[]
while len(stars)<340:
    x=random.uniform(124,1114); y=random.uniform(120,690)
    if 160<x<900 and 150<y<605: continue  # under the panel
    if 240<x<800 and 606<y<700: continue  # lower plate
    stars.append((x,y))
    r=random.choice([0.45,0.55,0.6,0.7,0.8,1.0,1.2])
    op=round(random.uniform(0.35,0.95),2)
    col=random.choice(["#ffffff","#ffffff","#dfe6ff","#ffe9c8","#cfd8ff"])
    o(f'      <circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="{col}" fill-opacity="{op}"/>')
o('    </g>')
# sparkle stars
for (x,y,s) in [(140,200,7),(150,560,5),(930,190,6),(1090,410,6),(820,640,5),(210,650,4),(1100,180,4),(640,128,5),(380,132,4)]:
    o(f'    <circle cx="{x}" cy="{y}" r="{s*0.9}" fill="url(#moonglow)"/>')
    o(f'    <path d="M{x} {y-s} L{x+s*0.18} {y-s*0.18} L{x+s} {y} L{x+s*0.18} {y+s*0.18} L{x} {y+s} L{x-s*0.18} {y+s*0.18} L{x-s} {y} L{x-s*0.18} {y-s*0.18} Z" fill="#f4f6ff"/>')
o('  </g>')
o(f'  <path d="{inside}" fill="none" stroke="#000" stroke-opacity="0.7" stroke-width="5"/>')
o(f'  <path d="{inside}" fill="none" stroke="url(#gold)" stroke-width="2.2"/>')

# rivets on the band
o('  <g>')
def rivet(x,y):
    o(f'    <circle cx="{x}" cy="{y}" r="3.2" fill="#1a130c"/><circle cx="{x}" cy="{y}" r="2.4" fill="url(#gold)"/>')
for x in range(160,1100,62):
    if 300<x<760: continue
    rivet(x,BY0+11)
for x in range(160,1100,62):
    if 240<x<800 or x>850: continue
    rivet(x,BY1-10)
for y in range(150,680,58):
    if 200<y<460: continue
    rivet(BX0+11,y)
    if y<420: rivet(BX1-11,y)
o('  </g>')

# Title crest: moon emblem and lettering
o('  <!-- Title: a crescent over the MOONRIDGE lettering. -->')
o('  <circle cx="530" cy="30" r="24" fill="url(#moonglow)"/>')
o('  <path d="M530 16 A14 14 0 1 0 544 35 A11.5 11.5 0 1 1 530 16 Z" transform="rotate(-20 530 30)" fill="#eef1ff" stroke="#9aa8e0" stroke-width="0.8"/>')
o('  <g font-family="Tribun ADF Std" font-weight="bold" font-size="46" letter-spacing="6" text-anchor="middle">')
o('    <text x="533" y="90" fill="#000" fill-opacity="0.8" filter="url(#blur-small)">MOONRIDGE</text>')
o('    <text x="533" y="87" fill="url(#title)" stroke="#3a2408" stroke-width="1.6" paint-order="stroke">MOONRIDGE</text>')
o('  </g>')
o('  <path d="M380 132 H500 M560 132 H686" stroke="url(#gold-h)" stroke-width="2"/>')
o('  <path d="M530 126 L538 132 L530 138 L522 132 Z" fill="url(#gold)"/>')

# News panel bezel and slate
o('  <!-- News panel: bezel and flat slate (the web page covers it). -->')
o('  <g filter="url(#shadow)">')
o(f'    <rect x="160" y="148" width="740" height="459" rx="6" fill="url(#bronze)" stroke="#0c0a08" stroke-width="2"/>')
o('  </g>')
o(f'  <rect x="164.5" y="152.5" width="731" height="450" rx="4" fill="none" stroke="url(#gold)" stroke-width="2"/>')
o(f'  <rect x="170" y="158" width="720" height="439" fill="#07090d"/>')
o(f'  <rect x="172" y="160" width="716" height="435" fill="#1a2029"/>')
# The session's status texts come in dark colours; while a session runs the status line shows
# this parchment strip behind them (copied from here; the page always covers it).
o(f'  <rect x="262" y="521" width="513" height="17" fill="#d9cfb4"/>')
for (x,y) in [(164,152),(896,152),(164,603),(896,603)]:
    o(f'  <path d="M{x} {y-9} L{x+9} {y} L{x} {y+9} L{x-9} {y} Z" fill="url(#gold)" stroke="#2a1c0c" stroke-width="1"/>')

# Close socket
o('  <circle cx="894" cy="153.5" r="16" fill="#0c0a08"/>')
o('  <circle cx="894" cy="153.5" r="14.5" fill="url(#bronze)" stroke="url(#gold)" stroke-width="1.2"/>')

# Right column medallion
o('  <!-- Medallion above the start button: crescent over a ridge. -->')
mx,my=1006,296
o(f'  <g filter="url(#shadow)"><circle cx="{mx}" cy="{my}" r="86" fill="url(#bronze)" stroke="#0c0a08" stroke-width="2"/></g>')
o(f'  <circle cx="{mx}" cy="{my}" r="80" fill="none" stroke="url(#gold)" stroke-width="3"/>')
o(f'  <circle cx="{mx}" cy="{my}" r="72" fill="url(#medal)" stroke="#0c0a08" stroke-width="2"/>')
o(f'  <circle cx="{mx}" cy="{my-16}" r="46" fill="url(#moonglow)"/>')
o(f'  <path d="M{mx-4} {my-52} A30 30 0 1 0 {mx+26} {my-6} A24 24 0 1 1 {mx-4} {my-52} Z" fill="#eef1ff"/>')
o(f'  <clipPath id="medal-clip"><circle cx="{mx}" cy="{my}" r="71"/></clipPath>')
o(f'  <g clip-path="url(#medal-clip)">')
o(f'    <path d="M{mx-80} {my+40} L{mx-42} {my+6} L{mx-22} {my+22} L{mx+6} {my-8} L{mx+40} {my+26} L{mx+58} {my+14} L{mx+80} {my+36} V{my+80} H{mx-80} Z" fill="#0a0d1e" stroke="#7f8fd6" stroke-width="1.5"/>')
o(f'    <path d="M{mx-80} {my+58} L{mx-50} {my+36} L{mx-20} {my+50} L{mx+18} {my+30} L{mx+52} {my+52} L{mx+80} {my+44} V{my+80} H{mx-80} Z" fill="#05060f"/>')
for (x,y) in [(-40,-30),(-50,-8),(30,-44),(44,-20),(-22,-48),(52,6)]:
    o(f'    <circle cx="{mx+x}" cy="{my+y}" r="1.1" fill="#ffffff"/>')
o('  </g>')
for a in range(0,360,45):
    x=mx+80*math.cos(math.radians(a)); y=my+80*math.sin(math.radians(a))
    o(f'  <circle cx="{x:.1f}" cy="{y:.1f}" r="3.4" fill="url(#gold)" stroke="#2a1c0c" stroke-width="1"/>')

# Start button socket: recessed glow plate
o('  <!-- Start button socket. -->')
o('  <ellipse cx="1005.5" cy="529" rx="132" ry="96" fill="url(#start-glow)"/>')
o('  <path d="M902 470 Q1005 430 1109 470 L1122 530 L1109 590 Q1005 628 902 590 L889 530 Z" fill="#0a0b14" stroke="url(#gold)" stroke-width="2.5" fill-opacity="0.85"/>')

# Lower plate with status line and bars
o('  <!-- Lower plate: status line (plain slate) and the two bars. -->')
o('  <g filter="url(#shadow)"><path d="M236 610 H800 L812 622 V696 L800 706 H236 L224 696 V622 Z" fill="url(#bronze)" stroke="#0c0a08" stroke-width="2"/></g>')
o('  <path d="M240 614 H796 L806 624 V694 L796 702 H240 L230 694 V624 Z" fill="none" stroke="url(#gold)" stroke-width="1.6"/>')
o('  <rect x="256" y="617" width="525" height="25" rx="2" fill="#07090d"/>')
o('  <rect x="258" y="619" width="521" height="21" fill="#1a2029"/>')
o('  <rect x="259" y="643" width="519" height="21" rx="2" fill="#0a0806"/>')
o('  <rect x="259" y="668" width="519" height="21" rx="2" fill="#0a0806"/>')

# Sockets faces (on top of the frame)
o('  <!-- Faces of the round sockets, over the frame. -->')
for (cx,cy,r) in [(1006,661,50),(1104,635.5,48.5),(907,636,49)]:
    o(f'  <circle cx="{cx}" cy="{cy}" r="{r-2}" fill="url(#bronze)"/>')
    o(f'  <circle cx="{cx}" cy="{cy}" r="{r-4}" fill="none" stroke="url(#gold)" stroke-width="2"/>')
    o(f'  <circle cx="{cx}" cy="{cy}" r="{r-8}" fill="url(#socket)"/>')
o('</svg>')
open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'svg', 'skin.svg'), 'w').write("\n".join(out)+"\n")
