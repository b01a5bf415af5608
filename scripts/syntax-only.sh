#!/usr/bin/env bash
# Compiler launcher of scripts/check-units.sh: a unit is checked by the
# compiler's full front end (names, types, templates, warnings) without the
# code generation, which the check never uses and which costs about a third
# of its time. An empty object stands for the unit, so ninja sees it done
# and compiles it again only when it or a header it includes changes.
# The precompiled headers are made as usual: the units load them.
out=""
prev=""
src=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  [ "$prev" = "-c" ] && src="$arg"
  prev="$arg"
done
# The tests add -O1 and -g1 to the check's -O0 -g0: a precompiled header made
# without them would be refused (__NO_INLINE__ differs), and the front end
# needs neither, so neither headers nor units get them.
args=()
for arg in "$@"; do
  case "$arg" in
    -O1 | -g1) ;;
    *) args+=("$arg") ;;
  esac
done
case "$out" in
  "" | *.gch | *.pch) exec "${args[@]}" ;;
esac
# A test unit that includes the test frameworks itself loads the header that
# holds them too (listed by scripts/unit-frameworks.py).
if [ -n "${ORLIX_UNIT_FRAMEWORKS:-}" ] && [ -n "$src" ]; then
  variant=$(sed -n "s|^\([a-z]*\) ${src#"${ORLIX_SOURCE_ROOT:-}/"}\$|\1|p" "$ORLIX_UNIT_FRAMEWORKS")
  if [ -n "$variant" ]; then
    for i in "${!args[@]}"; do
      case "${args[$i]}" in
        */CMakeFiles/orlix_pch.dir/cmake_pch.hxx*)
          args[$i]="${args[$i]/CMakeFiles\/orlix_pch.dir/tests/CMakeFiles/orlix_pch_$variant.dir}"
          ;;
      esac
    done
  fi
fi
# Without moc a Q_OBJECT class's meta functions have no body; clang would
# report them as internal functions used but never defined.
case "$(basename "${args[0]}")" in
  clang*) args+=(-Wno-undefined-internal) ;;
esac
# A unit that does not compile fails the check: no empty object stands for it.
"${args[@]}" -fsyntax-only ${ORLIX_MOC_STAND_INS:+-idirafter "$ORLIX_MOC_STAND_INS"} || exit
: >"$out"
