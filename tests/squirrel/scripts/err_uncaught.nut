// exit: 0
function inner(x) {
	local y = x * 2
	return y + nosuch
}
inner(5)
