# bash completion for vantrel                              -*- shell-script -*-
# Options; after -s the serials that "adb devices" lists (this computer's
# server), after --pair "qr"; files otherwise.

_vantrel_serials()
{
    # The listing's lines are "SERIAL<TAB>STATE" after its heading.
    adb devices 2>/dev/null | awk -F '\t' 'NF > 1 { print $1 }'
}

_vantrel()
{
    local cur prev words cword
    _init_completion -n : || return

    # The option whose value is being typed; after "--" only files.
    local i option=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --)
                _filedir
                return
                ;;
            -s | --user | --to | --server | --jobs | --pair | --code | --connect)
                ((i + 1 == cword)) && option=${words[i]}
                ((i++))
                ;;
        esac
    done

    case $option in
        -s)
            COMPREPLY=($(compgen -W "$(_vantrel_serials)" -- "$cur"))
            __ltrim_colon_completions "$cur"
            return
            ;;
        --pair)
            # qr, or the address that the phone's pairing screen shows.
            COMPREPLY=($(compgen -W "qr" -- "$cur"))
            return
            ;;
        --report)
            # A file on this computer, new or written over.
            _filedir
            return
            ;;
        --user | --to | --server | --jobs | --code | --connect)
            # A user's number, a folder on the device, a host and port, a
            # count, a pairing code: nothing to offer.
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-s --all-devices --server --jobs --pair --code --connect -g --grant
            --downgrade --replace --bypass-low-target-sdk-block --user --to --reboot
            --verify --sync --dry-run --report -h --help --version --' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _vantrel vantrel

# ex: filetype=sh
