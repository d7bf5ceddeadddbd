#!/usr/bin/env bash
# Makes the two shipped pictures: AddPicture.JPG, the picture of every cell of
# a new board, which invites the user to add one, and WLKLogoSM.jpg, the About
# window's logo. Needs ImageMagick's convert and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")"
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')

# 220 x 220; its text and sign stay readable when a cell draws it at 110 x 110.
convert -size 220x220 xc:'#F5F9FF' \
  -fill none -stroke '#8AA9CF' -strokewidth 4 -draw 'stroke-dasharray 14 8 roundrectangle 8,8 211,211 22,22' \
  -stroke none -fill '#3B82C4' -draw 'circle 110,88 110,34' \
  -fill white -draw 'roundrectangle 101,56 119,120 4,4' -draw 'roundrectangle 78,79 142,97 4,4' \
  -font "$font" -pointsize 27 -fill '#1F3B5C' -gravity south -annotate +0+22 'Add picture' \
  -strip -sampling-factor 1x1 -quality 85 JPEG:AddPicture.JPG

# 128 x 128: a lark in a speech bubble, over the name.
convert -size 128x128 xc:white \
  -fill '#FFD36E' -stroke '#C9922B' -strokewidth 3 \
  -draw 'roundrectangle 8,6 120,84 20,20' \
  -stroke none -draw 'polygon 30,82 22,102 50,82' \
  -stroke '#C9922B' -draw 'line 30,84 22,102' -draw 'line 22,102 50,84' \
  -stroke none -fill '#7A4E24' \
  -draw 'polygon 38,46 20,36 24,56' \
  -draw 'ellipse 60,50 24,16 0,360' \
  -draw 'circle 84,38 84,27' \
  -draw 'polygon 80,29 84,16 90,29' \
  -fill '#A8743F' -draw 'ellipse 56,48 14,8 200,360' \
  -fill '#E8A33D' -draw 'polygon 93,34 106,39 93,43' \
  -fill white -draw 'circle 87,36 87,33' -fill black -draw 'circle 87,36 87,35' \
  -fill '#7A4E24' -draw 'line 56,66 54,76' -draw 'line 64,66 66,76' \
  -font "$font" -pointsize 19 -fill '#3B2A14' -gravity south -annotate +0+4 'Wordlark' \
  -strip -sampling-factor 1x1 -quality 90 JPEG:WLKLogoSM.jpg
