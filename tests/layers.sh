#!/usr/bin/env bash
# The core's layers point one way: base <- platform <- update <- projects <- judging <- contests <- cli,
# with the window on top. Each folder may include only its own layer and those below it, and nothing
# below the window includes a Qt header.
# The window's folders point one way too: math <- kit <- projects, contests <- app. The project and
# contest pages see the kit and not each other; only app sees them all. The window takes the core's
# layers below cli, never cli itself.
set -u
src=${1:?usage: layers.sh <src folder>}
order=(base platform update projects judging contests cli)
bad=0
for i in "${!order[@]}"; do
  layer=${order[$i]}
  allowed=$(IFS='|'; echo "${order[*]:0:$((i + 1))}")
  while IFS= read -r hit; do
    echo "layer $layer reaches above itself: $hit"
    bad=1
  done < <(grep -rnE '#include "[a-z_]+/' "$src/$layer" | grep -vE "#include \"($allowed)/")
  while IFS= read -r hit; do
    echo "layer $layer includes Qt: $hit"
    bad=1
  done < <(grep -rnE '#include <Q[A-Za-z]*>' "$src/$layer")
done

# The window's folders, each with the folders of gui/ it may include.
core=$(IFS='|'; echo "${order[*]:0:$((${#order[@]} - 1))}")
declare -A window=(
  [math]="math"
  [kit]="math|kit"
  [projects]="math|kit|projects"
  [contests]="math|kit|contests"
  [app]="math|kit|projects|contests|app"
)
for layer in "${!window[@]}"; do
  [ -d "$src/gui/$layer" ] || { echo "window folder missing: $src/gui/$layer"; bad=1; continue; }
  while IFS= read -r hit; do
    echo "window folder $layer reaches above itself: $hit"
    bad=1
  done < <(grep -rnE '#include "[a-z_]+/' "$src/gui/$layer" | grep -vE "#include \"(($core)/|gui/(${window[$layer]})/)")
done
# Every folder of the window is one of the above.
for d in "$src"/gui/*/; do
  name=$(basename "$d")
  [ -n "$(ls -A "$d")" ] || continue
  [ "$name" = resources ] && continue
  [ -n "${window[$name]+x}" ] || { echo "window folder without a layer: $d"; bad=1; }
done
exit $bad
