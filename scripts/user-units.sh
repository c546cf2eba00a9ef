# Sourced by install-deps.sh and its test. Installing an audio server enables its user sockets and
# services for every user (links under /etc/systemd/user, made by the package's scripts), which
# changes which server a desktop session gets. The tests start their own servers privately, so
# whatever an install enabled there that was not enabled before is taken back.

# The links under DIR (the global user units' folder), one relative path a line, sorted.
user_unit_links() {
    local dir=$1
    [ -d "$dir" ] || return 0
    find "$dir" -type l -printf '%P\n' | LC_ALL=C sort
}

# Removes the links under DIR that are not in BEFORE (the output of user_unit_links before the
# install), and names each on standard output.
remove_new_user_unit_links() {
    local dir=$1 before=$2 link
    while IFS= read -r link; do
        [ -n "$link" ] || continue
        rm -f -- "$dir/$link"
        echo "left as it was: $link (enabled for every user by the install)"
    done < <(LC_ALL=C comm -13 <(printf '%s\n' "$before" | sed '/^$/d') <(user_unit_links "$dir"))
}
