#!/usr/bin/env python3
# Writes the button sources svg/start.svg, settings.svg, community.svg and filecheck.svg, which
# share their rim and face; the gear's teeth are computed. The SVGs are what the build renders.
import math
import os
D=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'svg', '')
COMMON_DEFS='''    <linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f7e3a4"/>
      <stop offset="0.45" stop-color="#c99b48"/>
      <stop offset="1" stop-color="#6e4d1f"/>
    </linearGradient>
    <linearGradient id="gold-rev" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#6e4d1f"/>
      <stop offset="0.55" stop-color="#c99b48"/>
      <stop offset="1" stop-color="#f7e3a4"/>
    </linearGradient>
    <linearGradient id="shine" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.35"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
    </linearGradient>
    <filter id="drop" x="-20%" y="-20%" width="140%" height="140%">
      <feGaussianBlur in="SourceAlpha" stdDeviation="1.2"/>
      <feOffset dy="1.2" result="b"/>
      <feFlood flood-color="#000" flood-opacity="0.8"/>
      <feComposite in2="b" operator="in"/>
      <feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>'''

def round_button(name, w, h, cx, cy, comment, face, mark):
    r=45
    s=f'''<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">
  <!-- {comment} One frame; render-art derives hover, pressed and disabled. Elements with
       class on-hover show in the hover frame only. -->
  <defs>
{COMMON_DEFS}
    <radialGradient id="face" cx="0.5" cy="0.32" r="0.7">
      <stop offset="0" stop-color="{face[0]}"/>
      <stop offset="0.65" stop-color="{face[1]}"/>
      <stop offset="1" stop-color="{face[2]}"/>
    </radialGradient>
    <radialGradient id="halo" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0.6" stop-color="#9fb4ff" stop-opacity="0.5"/>
      <stop offset="1" stop-color="#9fb4ff" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <circle cx="{cx}" cy="{cy}" r="{r}" fill="#120f0c"/>
  <circle cx="{cx}" cy="{cy}" r="{r-1.2}" fill="url(#gold)"/>
  <circle cx="{cx}" cy="{cy}" r="{r-4.5}" fill="url(#gold-rev)"/>
  <circle cx="{cx}" cy="{cy}" r="{r-6.5}" fill="#0d0b09"/>
  <circle cx="{cx}" cy="{cy}" r="{r-7.5}" fill="url(#face)"/>
  <circle class="on-hover" cx="{cx}" cy="{cy}" r="{r-7.5}" fill="url(#halo)" display="none"/>
  <path d="M{cx-(r-9)} {cy-2} A{r-9} {r-9} 0 0 1 {cx+(r-9)} {cy-2} Q{cx} {cy-14} {cx-(r-9)} {cy-2} Z" fill="url(#shine)"/>
{mark}
</svg>
'''
    open(D+name,'w').write(s)

cx,cy=50,48
teeth=10; ro=25; ri=19.5
pts=[]
for i in range(teeth):
    a0=2*math.pi*i/teeth
    for (da,rr) in [(-0.17,ri),(-0.11,ro),(0.11,ro),(0.17,ri)]:
        a=a0+da; pts.append((cx+rr*math.cos(a), cy+rr*math.sin(a)))
    a=a0+math.pi/teeth; pts.append((cx+ri*math.cos(a), cy+ri*math.sin(a)))
d="M"+" L".join(f"{x:.2f} {y:.2f}" for x,y in pts)+" Z"
d+=f" M{cx+8} {cy} A8 8 0 1 0 {cx-8} {cy} A8 8 0 1 0 {cx+8} {cy} Z"
mark=f'''  <g filter="url(#drop)">
    <path d="{d}" fill="url(#gold)" fill-rule="evenodd" stroke="#3a2408" stroke-width="1"/>
    <circle cx="{cx}" cy="{cy}" r="13" fill="none" stroke="#7a5522" stroke-width="1.5"/>
  </g>'''
round_button('settings.svg',100,96,50,48,'Settings button: a gold gear on a steel face.',('#4a5266','#262b38','#12151d'),mark)

cx,cy=50,46
mark=f'''  <g filter="url(#drop)">
    <path d="M{cx-22} {cy-20} h26 a7 7 0 0 1 7 7 v12 a7 7 0 0 1 -7 7 h-12 l-8 7 v-7 h-6 a7 7 0 0 1 -7 -7 v-12 a7 7 0 0 1 7 -7 Z" fill="url(#gold)" stroke="#3a2408" stroke-width="1"/>
    <path d="M{cx-4} {cy-6} h24 a7 7 0 0 1 7 7 v11 a7 7 0 0 1 -7 7 h-3 v7 l-8 -7 h-13 a7 7 0 0 1 -7 -7 v-11 a7 7 0 0 1 7 -7 Z" fill="#dfe6ff" stroke="#1d2340" stroke-width="1.2"/>
    <circle cx="{cx+2}" cy="{cy+6.5}" r="2" fill="#3a4a8a"/>
    <circle cx="{cx+9}" cy="{cy+6.5}" r="2" fill="#3a4a8a"/>
    <circle cx="{cx+16}" cy="{cy+6.5}" r="2" fill="#3a4a8a"/>
  </g>'''
round_button('community.svg',100,92,50,46,'Community button: two speech bubbles.',('#4a4670','#272441','#13111f'),mark)

cx,cy=50,45.5
mark=f'''  <g filter="url(#drop)" transform="translate({cx} {cy-12}) scale(0.78) translate({-cx} {-cy})">
    <path d="M{cx-14} {cy-14} h17 l7 7 v24 h-24 Z" fill="#e8ecf8" stroke="#2a2f44" stroke-width="1"/>
    <path d="M{cx+3} {cy-14} v7 h7" fill="#b9c2dc" stroke="#2a2f44" stroke-width="1"/>
    <path d="M{cx-10} {cy-5} h10 M{cx-10} {cy} h14 M{cx-10} {cy+5} h8" stroke="#7d87a8" stroke-width="1.6"/>
    <circle cx="{cx+6}" cy="{cy+4}" r="8" fill="#9fc0ff" fill-opacity="0.35" stroke="url(#gold)" stroke-width="3.2"/>
    <path d="M{cx+12} {cy+10} l8 8" stroke="url(#gold)" stroke-width="4.6" stroke-linecap="round"/>
  </g>
  <g font-family="Tribun ADF Std" font-weight="bold" text-anchor="middle" fill="url(#gold)" stroke="#1a1006" stroke-width="0.6" paint-order="stroke" filter="url(#drop)">
    <text x="{cx}" y="{cy+12}" font-size="11" letter-spacing="1.2">FILE</text>
    <text x="{cx}" y="{cy+24}" font-size="11" letter-spacing="1.2">CHECK</text>
  </g>'''
round_button('filecheck.svg',100,91,50,45.5,'File check button: a page under a magnifier and its name.',('#3e5266','#222c3a','#10151d'),mark)

# Start button: a gem plate in a gold shield rim.
plate="M20 28 Q117.5 -6 215 28 L227 80 L215 132 Q117.5 166 20 132 L8 80 Z"
inner="M27 34 Q117.5 4 208 34 L218 80 L208 126 Q117.5 156 27 126 L17 80 Z"
facets=""
for (x,y) in [(27,34),(117.5,19),(208,34),(218,80),(208,126),(117.5,141),(27,126),(17,80)]:
    facets+=f"M117.5 80 L{x} {y} "
s=f'''<svg xmlns="http://www.w3.org/2000/svg" width="235" height="160" viewBox="0 0 235 160">
  <!-- Start button, one frame: PLAY on a glowing gem set in a gold shield rim. render-art
       derives hover, pressed and disabled; class on-hover shows in the hover frame only. -->
  <defs>
{COMMON_DEFS}
    <radialGradient id="gem" cx="0.5" cy="0.42" r="0.62">
      <stop offset="0" stop-color="#8fb0ff"/>
      <stop offset="0.35" stop-color="#4d5fe0"/>
      <stop offset="0.75" stop-color="#3a1f9e"/>
      <stop offset="1" stop-color="#1a0d4a"/>
    </radialGradient>
    <linearGradient id="letters" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="0.5" stop-color="#fff1c8"/>
      <stop offset="0.56" stop-color="#f0c866"/>
      <stop offset="1" stop-color="#ffe7a6"/>
    </linearGradient>
    <radialGradient id="hot" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#d8e2ff" stop-opacity="0.55"/>
      <stop offset="1" stop-color="#d8e2ff" stop-opacity="0"/>
    </radialGradient>
    <filter id="glow" x="-20%" y="-40%" width="140%" height="180%">
      <feGaussianBlur stdDeviation="5"/>
    </filter>
  </defs>
  <path d="{plate}" fill="#120f0c" stroke="#120f0c" stroke-width="3"/>
  <path d="{plate}" fill="url(#gold)"/>
  <path d="M14 30 Q117.5 -2 221 30 L232 80" fill="none" stroke="#fff6d6" stroke-opacity="0.6" stroke-width="1.2"/>
  <path d="{inner}" fill="#0d0b09" stroke="url(#gold-rev)" stroke-width="3"/>
  <path d="{inner}" fill="url(#gem)"/>
  <path d="{facets}" stroke="#c8d4ff" stroke-opacity="0.22" stroke-width="1"/>
  <ellipse cx="117.5" cy="80" rx="86" ry="42" fill="url(#hot)"/>
  <ellipse class="on-hover" cx="117.5" cy="80" rx="100" ry="56" fill="url(#hot)" display="none"/>
  <path d="M27 34 Q117.5 4 208 34 L214 62 Q117.5 44 21 62 Z" fill="url(#shine)"/>
  <g font-family="Tribun ADF Std" font-weight="bold" font-size="50" letter-spacing="6" text-anchor="middle">
    <text x="120.5" y="98" fill="#c8d4ff" filter="url(#glow)">PLAY</text>
    <text x="120.5" y="98" fill="url(#letters)" stroke="#1b1040" stroke-width="2" paint-order="stroke">PLAY</text>
  </g>
  <path d="M117.5 9 L124 16 L117.5 23 L111 16 Z" fill="#eef1ff" stroke="#6e4d1f" stroke-width="1"/>
  <path d="M117.5 137 L124 144 L117.5 151 L111 144 Z" fill="#eef1ff" stroke="#6e4d1f" stroke-width="1"/>
</svg>
'''
open(D+'start.svg','w').write(s)
