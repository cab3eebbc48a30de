# The rule for a path that root or the caller reads or writes, for the scripts (the setup command
# has it built in; scripts/relying-party-files sources this file). It is the rule of the
# program's own start check, FolderUseRefusal and ProgramStartRefusal in
# platform/ProgramStartCheck.cpp, walked the same way: name by name from the root, through every
# link to where it leads, each folder and link on the way belongs to root or the caller, and a
# folder on the way that others can write is sticky (there only an entry's owner replaces it).
# The file or folder at the end belongs to root or the caller and nobody else can write it, nor
# the folder that names a file. Another user could otherwise put their own file, or a link, in
# the place of what was checked. The caller is the effective user and, for root under sudo, the
# user who ran sudo: the command works for them, on files they give it (they could do as root
# whatever their files could make it do). A file that passed is read by read_bounded below.

# path_refusal file|folder <path>: fails, printing why, when the path does not pass.
path_refusal() (
  set -f
  IFS=/
  kind=$1 folder=/ links=0
  refuse() {
    echo "$1"
    exit 1
  }
  look() {  # the owner and mode of a path, as lstat gives them
    local info
    info=$(LC_ALL=C stat -c '%u %f' -- "$1" 2>&1) || refuse "$1: ${info##*: }"
    owner=${info% *} mode=$((16#${info#* }))
  }
  sudo_user=
  [ "$EUID" != 0 ] || [[ ${SUDO_UID:-} != +([0-9]) ]] || sudo_user=$SUDO_UID
  ours() { [ "$owner" = 0 ] || [ "$owner" = "$EUID" ] || [ "$owner" = "$sudo_user" ]; }
  writable() { (($1 & 8#022)); }
  writable_text() { printf '%s: writable by others (mode %04o)' "$1" $(($2 & 8#7777)); }
  is() { ((($1 & 8#170000) == 8#$2)); }  # is <mode> 040000 (folder) | 100000 (file) | 120000 (link)
  split() {  # the names of a path, as the system walks them, into `parts`
    local part
    parts=()
    for part in $1; do
      [ -z "$part" ] || [ "$part" = . ] || parts+=("$part")
    done
  }

  [[ $2 == /* ]] || refuse "$2: not an absolute path"
  split "$2"
  names=("${parts[@]}")
  look /
  ours || refuse "/: owned by user $owner"
  folder_mode=$mode
  while ((${#names[@]})); do
    name=${names[0]}
    names=("${names[@]:1}")
    if [ "$name" = .. ]; then
      folder=${folder%/*}
      folder=${folder:-/}
      look "$folder"
      folder_mode=$mode
      continue
    fi
    path=${folder%/}/$name
    look "$path"
    ours || refuse "$path: owned by user $owner"
    last=$((${#names[@]} == 0))
    # A sticky folder serves on the way, but not as the folder that names a file.
    if writable "$folder_mode" && { [ "$kind$last" = file1 ] || ! ((folder_mode & 8#1000)); }; then
      refuse "$(writable_text "$folder" "$folder_mode")"
    fi
    if is "$mode" 120000; then
      ((++links <= 40)) || refuse "$path: too many links"
      target=$(readlink -- "$path" && echo .) || refuse "$path: cannot read the link"
      target=${target%$'\n.'}
      split "$target"
      names=("${parts[@]}" "${names[@]}")
      if [[ $target == /* ]]; then
        folder=/
        look /
        folder_mode=$mode
      fi
      continue
    fi
    if ((last)); then
      [ "$kind" = folder ] || is "$mode" 100000 || refuse "$path: not a regular file"
      [ "$kind" = file ] || is "$mode" 040000 || refuse "$path: not a folder"
      ! writable "$mode" || refuse "$(writable_text "$path" "$mode")"
      exit 0
    fi
    is "$mode" 040000 || refuse "$path: not a folder"
    folder=$path folder_mode=$mode
  done
  # The path ends in a folder reached on the way ("/", "/a/..").
  [ "$kind" = folder ] || refuse "$2: not a regular file"
  ! writable "$folder_mode" || refuse "$(writable_text "$folder" "$folder_mode")"
)

# new_folder_refusal <folder>: the same for a folder made when it is missing: what is there of it,
# the folder or the nearest one above it, passes as a folder. What is made then is the caller's.
new_folder_refusal() {
  local there=$1
  while [ ! -e "$there" ] && [ ! -L "$there" ]; do
    there=$(dirname -- "$there")
  done
  path_refusal folder "$there"
}

# read_bounded <what> <file> <max bytes>: the file's content on standard output, read once, and
# no more than <max bytes> and one (the caller tells a larger file by what it got). Only a
# regular file is read, opened without waiting: a pipe or a device put in its place after the
# look holds nothing up (a pipe without a writer reads as empty, one with a silent writer fails),
# and what was read counts only when the same regular file stood there before and after the
# reading. Otherwise it ends through the caller's `fail`, naming <what> (an option, or empty) and
# the file.
read_bounded() {
  local what=${1:+$1 } before after
  before=$(LC_ALL=C stat -L -c '%d %i %f' -- "$2" 2>/dev/null) || fail "cannot read $2"
  (((16#${before##* } & 8#170000) == 8#100000)) || fail "$what$2 is not a regular file"
  dd if="$2" iflag=nonblock,count_bytes count=$(($3 + 1)) status=none 2>/dev/null || fail "cannot read $2"
  after=$(LC_ALL=C stat -L -c '%d %i %f' -- "$2" 2>/dev/null) || after=
  [ "$after" = "$before" ] || fail "$what$2 was replaced while it was read"
}
