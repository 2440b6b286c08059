# Sourced by the CI jobs that check another build of the program against the Linux one built with
# GCC: scripts of answers that exercise every operation, the help, refused answers and odd numbers,
# and the comparison of the two programs' piped output on each of them.
#
#   compare_piped_sessions REFERENCE_NAME REFERENCE_PROGRAM OTHER_NAME OTHER_COMMAND...
#
# It plays piped_sessions; a job adds piped_sessions_of_any_bytes to them where its program meets
# names in other scripts and bytes that are not UTF-8 in a way of its own (the Windows program's
# console, another processor's build).
#
# Both programs write "\n" line ends, so their outputs must match byte for byte, and so must their
# exit statuses. Returns non-zero when any session differs.

# Each session is one script of answers, the bytes as they are fed ($'...' spells the line ends);
# they are written with printf '%s', so a % or a backslash in an answer is just that character.
piped_sessions=(
  # Every operation once, answers in both cases.
  $'Ann Lee\ns\n1\n2.5\n3\ny\n2\n1\n10\nY\n3\n-4\n0.5\ny\n4\n7\n2\ny\n5\n17\n5\ny\n6\n-3.25\ny\n7\n2\ny\n8\n1.2\ny\n9\n-1.2\ny\n0\n2\n10\nN\n'
  # The definitions help, every topic, then a calculation.
  $'Bo\nS\nh\n1\nc\n2\nC\n3\nc\n4\nc\n5\nc\n6\nc\n7\nc\n8\nc\n9\nc\n0\ng\n1\n1\n1\nn\n'
  # Refused answers and numbers that are not numbers.
  $'Cy\nx\n?\ns\nq\n11\n4\nabc\n1e\n-\n.5\nmaybe\nn\n'
  # Infinities, nan, negative zero, overflow on input and in the result, the smallest numbers.
  $'\ns\n3\n1e39\n10\ny\n4\n0\n0\ny\n4\n-1\n0\ny\n3\n-0\n1\ny\n1\n1e400\n-1e400\ny\n3\n3e38\n10\ny\n7\n-1\ny\n1\n1e-45\n1e-46\ny\n0\n10\n38\ny\n0\n10\n39\ny\n5\n1\n0\ny\n2\n16777217\n1\nn\n'
  # Powers and roots at their edges, where two C runtimes' pow could part: negative bases with
  # fractional exponents, zero to negative powers, infinite exponents, the root of -0.
  $'x\ns\n0\n-2\n0.5\ny\n0\n0\n-1\ny\n0\n-0\n-3\ny\n0\n-8\n0.333333\ny\n0\n1e39\n0\ny\n0\n-1\n1e39\ny\n0\n2\n-149\ny\n7\n-0\nn\n'
  # Windows line ends in the input.
  $'Di\r\ns\r\n4\r\n1\r\n3\r\ny\r\n6\r\n-2\r\nn\r\n'
  # Input that ends mid-dialogue.
  $'Ed\ns\n4\n7\n'
  # The intro.
  $'Flo\nI\n1\n1\n2\nn\n'
  # Numbers whose rounding the six digits written would hide, shown by a difference: a tie in
  # double and in single precision, the same broken by a digit 900 places on, thousands of digits,
  # the smallest normal number, the largest finite one, and one just short of halfway past it that
  # rounding through double first carries to infinity.
  $'Gil\ns\n2\n1.00000005960464488641292746251565404236316680908203125\n1\ny\n2\n1.00000005960464488641292746251565404236316680908203125'"$(printf '%0900d' 0)"$'1\n1\ny\n3\n'"$(printf '9%.0s' {1..2000})"$'\n-1\ny\n4\n0.'"$(printf '%0400d' 0)"$'1\n3\ny\n2\n1.17549435e-38\n1e-38\ny\n1\n3.4028235e38\n0\ny\n1\n340282356779733661637539395458142568447\n0\nn\n'
  # A name with a per cent sign, which a printf format would take for a conversion.
  $'100% Ann\ns\n5\n100\n7\nn\n'
)

# Names in other scripts, an emoji, and bytes that are not UTF-8: a pipe carries them byte for byte.
piped_sessions_of_any_bytes=(
  $'Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xf0\x9f\x98\x80\ns\n4\n7\n2\nn\n'
  $'\xff\xfe half \xe6\x97 surrogate \xed\xa0\x80 cut \xf0\x9f\r\ns\n3\n2\n2\nn\n'
)

compare_piped_sessions() {
  local reference_name=$1 reference=$2 other_name=$3
  shift 3
  local work index failures=0 reference_status other_status
  work=$(mktemp -d)
  for index in "${!piped_sessions[@]}"; do
    printf '%s' "${piped_sessions[$index]}" >"$work/input"
    reference_status=0
    "$reference" <"$work/input" >"$work/reference" || reference_status=$?
    other_status=0
    "$@" <"$work/input" >"$work/other" || other_status=$?
    if cmp -s "$work/reference" "$work/other" && ((reference_status == other_status)); then
      echo "session $index: same output ($(wc -c <"$work/reference") bytes), status $reference_status"
    else
      echo "session $index: DIFFERENT (status $reference_name $reference_status, $other_name $other_status)"
      diff <(od -c "$work/reference") <(od -c "$work/other") | head -40 || true
      failures=$((failures + 1))
    fi
  done
  rm -rf "$work"
  echo "piped sessions of $other_name the same as of $reference_name: $(( ${#piped_sessions[@]} - failures )) of ${#piped_sessions[@]}"
  ((failures == 0))
}
