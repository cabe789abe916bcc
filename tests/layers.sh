#!/usr/bin/env bash
# The core's layers point one way: base <- platform <- update <- projects <- judging <- contests <- cli,
# with the window on top. Each folder may include only its own layer and those below it, and nothing
# below the window includes a Qt header.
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
exit $bad
